/*
 * Tests how related providers are chosen for an address from a small catalog. A provider matches
 * if it lists the address's domain, if one of the domain's mail exchangers falls under its MX
 * suffixes, or if its incoming host is the domain or lies below it. FakeResolver answers MX
 * lookups from a table and records each domain asked. The pure functions for the address domain
 * and for matching by domain plus given exchangers are checked separately.
 */
#include "data/providers/related_providers.h"
#include "support/await.h"

#include <gtest/gtest.h>

// Readable failures: texts as text, not as UTF-16 units.
static void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}

namespace qm::data::providers {
namespace {

// The SMTP host is derived from the id; domains and mxSuffixes become the provider's hints.
KnownProvider known(const QString &id, const QString &incomingHost, QStringList domains = {},
                    QStringList mxSuffixes = {}) {
    KnownProvider k;
    k.provider.id = id;
    k.provider.name = id;
    k.provider.incoming = {incomingHost, 993, domain::ConnectionSecurity::ssl};
    k.provider.outgoing = {QStringLiteral("smtp.") + id + ".test", 587, domain::ConnectionSecurity::starttls};
    k.hints = {std::move(domains), std::move(mxSuffixes)};
    return k;
}

const QList<KnownProvider> catalog = {
    known("gmail", "imap.gmail.com", {"gmail.com", "googlemail.com"}, {"google.com"}),
    known("outlook", "outlook.office365.com", {"outlook.com", "hotmail.com"}, {"mail.protection.outlook.com"}),
    known("hoster", "mail.hoster.net"),
};

QStringList ids(const QList<KnownProvider> &providers) {
    QStringList list;
    for (const auto &p : providers) {
        list.append(p.provider.id);
    }
    return list;
}

// Answers from a table; records which domains were asked.
class FakeResolver : public MxResolver {
public:
    explicit FakeResolver(QMap<QString, QStringList> answers) : m_answers(std::move(answers)) {}
    QCoro::Task<QStringList> mailExchangers(QString domain) override {
        asked.append(domain);
        // A domain missing from the table gets an empty list, the same as a domain without MX
        // records.
        co_return m_answers.value(domain);
    }
    QStringList asked;

private:
    QMap<QString, QStringList> m_answers;
};

TEST(RelatedProvidersTest, OnlyProvidersRelatedToTheAddressDomainAreChosen) {
    struct Case {
        const char *name;
        QString email;
        QStringList expected;
    } const cases[] = {
        {"listed domain", "Someone@GMAIL.com", {"gmail"}},
        {"second listed domain", "a@hotmail.com", {"outlook"}},
        {"custom domain hosted by Google", "me@family-name.org", {"gmail"}},
        {"custom domain on Microsoft 365", "me@company.example", {"outlook"}},
        {"mail exchanger with a trailing dot", "me@dotted.example", {"gmail"}},
        {"incoming host below the domain", "me@hoster.net", {"hoster"}},
        {"incoming host is the domain itself", "me@mail.hoster.net", {"hoster"}},
        {"look-alike exchanger", "me@lookalike.example", {}},
        {"look-alike host", "me@oster.net", {}},
        {"unrelated domain", "me@unrelated.example", {}},
        {"no MX records", "me@nomx.example", {}},
    };
    // The lookalike answers hold "google.com" either without a label boundary or in the middle of
    // the name. Neither may match the google.com suffix.
    FakeResolver resolver({
        {"family-name.org", {"aspmx.l.google.com", "alt1.aspmx.l.google.com"}},
        {"company.example", {"company-example.mail.protection.outlook.com"}},
        {"dotted.example", {"ASPMX.L.GOOGLE.COM."}},
        {"lookalike.example", {"mx.notgoogle.com", "google.com.evil.example"}},
        {"unrelated.example", {"mx.unrelated.example"}},
    });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ids(test::await(selectRelatedProviders(catalog, c.email, resolver))), c.expected);
    }
}

TEST(RelatedProvidersTest, SeveralRelatedProvidersKeepTheirOrderAndNoMxHintsMeansNoLookup) {
    // A domain listed by one provider whose exchangers belong to another: both may serve it.
    FakeResolver resolver({{"gmail.com", {"mx.mail.protection.outlook.com"}}});
    EXPECT_EQ(ids(test::await(selectRelatedProviders(catalog, "x@gmail.com", resolver))),
              (QStringList{"gmail", "outlook"}));
    // Asked exactly once, for the address's domain, even though two providers carry MX hints.
    EXPECT_EQ(resolver.asked, QStringList{"gmail.com"});

    FakeResolver unused({});
    const QList<KnownProvider> withoutHints = {known("hoster", "mail.hoster.net"), known("other", "imap.other.test")};
    EXPECT_EQ(ids(test::await(selectRelatedProviders(withoutHints, "me@hoster.net", unused))), QStringList{"hoster"});
    // No provider has MX suffixes, so the resolver is never queried.
    EXPECT_TRUE(unused.asked.isEmpty());
}

TEST(RelatedProvidersTest, PureSelectionAndDomainOfAnAddress) {
    // Trimmed, lowercased and stripped of its trailing dot; without an "@" the result is empty.
    EXPECT_EQ(mailDomainOf(" A@B.Example. "), "b.example");
    EXPECT_EQ(mailDomainOf("no-at-sign"), "");
    // An empty domain matches nothing, even with exchangers that would otherwise point at a
    // provider.
    EXPECT_TRUE(relatedProviders(catalog, "", {"aspmx.l.google.com"}).isEmpty());
    EXPECT_EQ(ids(relatedProviders(catalog, "Example.ORG", {"aspmx.l.google.com"})), QStringList{"gmail"});
}

}  // namespace
}  // namespace qm::data::providers
