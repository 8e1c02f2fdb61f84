/*
 * Runs the sign-in screen: builds the form once, then redraws it in render from a few state
 * fields: busy, in the browser, and the error with its server problem or an unexpected failure.
 * submit snapshots the typed values and starts the sign-in coroutine through core::spawnFor,
 * handing the service one callback that moves the screen into the browser wait step on a later
 * event-loop turn and one that asks ForeignServersStep about foreign servers. The outcome comes
 * back to onDone or onFail, which record it through succeeded or failed, and finished then clears
 * the busy state. A change of language rebuilds every text through retranslate.
 */
#include "ui/login/login_screen.h"

#include "app/shell/ui_language.h"
#include "app/state/login_cells.h"
#include "app/state/service_cells.h"
#include "core/async/spawn.h"
#include "core/config/build_config.h"
#include "core/logging/app_logger.h"
#include "core/theme/shell_tokens.h"
#include "core/theme/theme_tokens.h"
#include "l10n/app_localizations.h"
#include "ui/login/foreign_servers_step.h"
#include "ui/login/login_icons.h"
#include "ui/login/login_parts.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/brand_mark.h"
#include "ui/widgets/router.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>
#include <stdexcept>

namespace qm::ui {

using services::LoginError;
namespace tokens = core::theme::tokens;

namespace {

constexpr int kBrandSize = core::theme::shell::loginBrandMark;
constexpr int kSpinnerSize = tokens::spinnerSize;
constexpr qreal kSpinnerStroke = tokens::spinnerStroke;

QString problemText(const l10n::AppLocalizations &texts, std::optional<services::ServerProblem> problem) {
    using services::ServerProblem;
    // A server failure with no recorded problem reads as notAnswering, so it always gets a reason.
    switch (problem.value_or(ServerProblem::notAnswering)) {
        case ServerProblem::hostNotFound:
            return texts.serverHostNotFound();
        case ServerProblem::portClosed:
            return texts.serverPortClosed();
        case ServerProblem::securityMismatch:
            return texts.serverSecurityMismatch();
        case ServerProblem::certificateInvalid:
            return texts.serverCertificateInvalid();
        case ServerProblem::notAnswering:
            return texts.serverNotAnswering();
        case ServerProblem::loginRejected:
            return texts.serverLoginRejected();
    }
    // Reached only by an enum value outside the cases above.
    return {};
}

// The text of the error line, or nothing. An unexpected failure outranks a stored error.
QString errorText(const l10n::AppLocalizations &texts, std::optional<LoginError> error,
                  std::optional<services::ServerProblem> problem, bool unexpected) {
    if (unexpected) {
        return texts.unexpectedError();
    }
    if (!error) {
        return {};
    }
    switch (*error) {
        case LoginError::invalidEmail:
            return texts.invalidEmail();
        case LoginError::emptyPassword:
            return texts.emptyPassword();
        case LoginError::wrongPassword:
            return texts.wrongPassword();
        case LoginError::network:
            return texts.noConnection();
        case LoginError::keyringUnavailable:
            return texts.keyringUnavailable();
        case LoginError::serversNotFound:
            return texts.serversNotFound();
        case LoginError::incomingServer:
            // Two sentences joined by a space: an incoming server that refused its port reads
            // incomingServerFailed, then serverPortClosed.
            return texts.incomingServerFailed() + QLatin1Char(' ') + problemText(texts, problem);
        case LoginError::outgoingServer:
            return texts.outgoingServerFailed() + QLatin1Char(' ') + problemText(texts, problem);
        case LoginError::browserCancelled:
        case LoginError::serversDeclined:
            // The user's own choice: back to the form as it was.
            return {};
        case LoginError::browserTimedOut:
            return texts.browserSignInTimedOut();
        case LoginError::browserRefused:
            return texts.browserSignInRefused();
    }
    return {};
}

// The theme's palette carries the muted text colour in its placeholder role.
void markMuted(QLabel *label) {
    label->setForegroundRole(QPalette::PlaceholderText);
}

// Runs outside the screen, which may be closed during the sign-in.
QCoro::Task<services::LoginOutcome> signIn(graph::Graph *graph, QString email, QString password,
                                           std::optional<services::ManualServers> manual,
                                           services::LoginService::BrowserStarted browser,
                                           services::LoginService::ConfirmServers confirm) {
    // The coroutine holds only the graph pointer and its own copies, so nothing here reads from
    // the screen while it waits.
    const auto service = graph->read(app::loginServiceProvider);
    // The typed-servers path takes no browser or confirm callback; they are left unused.
    auto task = manual ? service->signInManually(email, password, *manual)
                       : service->signIn(email, password, std::move(browser), std::move(confirm));
    auto result = co_await std::move(task);
    co_return result;
}

}  // namespace

LoginScreen::LoginScreen(graph::Graph &graph, Router &router, LoginMode mode, QWidget *parent)
    : QWidget(parent),
      m_graph(graph),
      m_router(&router),
      m_mode(mode),
      m_language(graph.read(app::uiLanguageProvider)) {
    setObjectName(QStringLiteral("loginScreen"));
    // build comes first: retranslate and render reach the widgets it creates.
    build();
    retranslate();
    render();
}

LoginScreen::~LoginScreen() = default;

void LoginScreen::build() {
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // The bar exists only when adding an account; retranslate tests m_appBar for this case.
    if (m_mode == LoginMode::addAccount) {
        buildAppBar();
        root->addWidget(m_appBar);
    }

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("loginScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The area itself would be the first, invisible Tab stop; focus moving through the fields scrolls it anyway.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    root->addWidget(m_scroll, 1);

    // No parent yet; setWidget below makes the scroll area its owner.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("loginContent"));
    auto *vertical = new QVBoxLayout(content);
    vertical->setContentsMargins(tokens::spaceXl, tokens::space2xl, tokens::spaceXl, tokens::space2xl);
    auto *row = new QHBoxLayout;
    // The two stretches centre the form vertically while it is shorter than the viewport.
    vertical->addStretch(1);
    vertical->addLayout(row);
    vertical->addStretch(1);

    // The form takes all the width up to its maximum; the two stretches share what is left, so it stays centred.
    m_form = new QWidget(content);
    m_form->setObjectName(QStringLiteral("loginForm"));
    m_form->setMaximumWidth(formMaxWidth);
    m_form->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addStretch(1);
    row->addWidget(m_form, 1000);
    row->addStretch(1);
    m_scroll->setWidget(content);

    buildForm();

    // Runs 0 to 360 degrees once per spinnerPeriodMs and loops without end; each value redraws the
    // button's icon.
    m_spinner = new QVariantAnimation(this);
    m_spinner->setStartValue(0.0);
    m_spinner->setEndValue(360.0);
    m_spinner->setDuration(tokens::spinnerPeriodMs);
    m_spinner->setLoopCount(-1);
    connect(m_spinner, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &angle) { updateSpinnerFrame(angle.toReal()); });

    // The typed-server fields sit between the password and the button; hidden ones are skipped.
    const QList<QWidget *> order = QList<QWidget *>{m_credentials->email(), m_credentials->password()} +
                                   m_manual->focusChain() + QList<QWidget *>{m_signIn, m_browserStep->cancelButton()};
    // Links each widget to the next: address, password, link, IMAP fields, SMTP fields, user name,
    // sign-in button, browser cancel.
    for (qsizetype i = 1; i < order.size(); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }
}

// The bar over the form when an account is added: the way back and the title.
void LoginScreen::buildAppBar() {
    m_appBar = new QWidget(this);
    m_appBar->setObjectName(QStringLiteral("appBar"));
    auto *bar = new QHBoxLayout(m_appBar);
    bar->setContentsMargins(tokens::spaceSm, tokens::spaceSm, tokens::spaceLg, tokens::spaceSm);
    m_back = new QToolButton(m_appBar);
    m_back->setObjectName(QStringLiteral("backButton"));
    m_back->setAutoRaise(true);
    m_back->setIconSize(QSize(tokens::iconMd, tokens::iconMd));
    connect(m_back, &QToolButton::clicked, this, [this] {
        // With nothing to go back to, the button does nothing.
        if (m_router && m_router->canPop()) {
            m_router->pop();
        }
    });
    m_appBarTitle = new QLabel(m_appBar);
    m_appBarTitle->setObjectName(QStringLiteral("appBarTitle"));
    QFont titleFont = m_appBarTitle->font();
    titleFont.setPixelSize(tokens::fontTitle);
    titleFont.setWeight(QFont::DemiBold);
    m_appBarTitle->setFont(titleFont);
    bar->addWidget(m_back);
    bar->addWidget(m_appBarTitle, 1);
}

// Brand, heading, the fields, the button and what the sign-in may ask on the way, top to bottom.
void LoginScreen::buildForm() {
    auto *form = new QVBoxLayout(m_form);
    // The mark's shadow reaches above it, and the form clips what its children paint.
    const int shadowRoom = int(std::ceil(brandMarkShadowMargins(kBrandSize).top()));
    form->setContentsMargins(0, shadowRoom, 0, 0);
    form->setSpacing(tokens::spaceSm);

    auto *brand = new BrandMark(kBrandSize, m_form);
    brand->setObjectName(QStringLiteral("brandMark"));
    form->addWidget(brand, 0, Qt::AlignHCenter);
    form->addSpacing(tokens::spaceLg);

    m_heading = new QLabel(m_form);
    m_heading->setObjectName(QStringLiteral("heading"));
    m_heading->setAlignment(Qt::AlignCenter);
    m_heading->setWordWrap(true);
    QFont headingFont = m_heading->font();
    headingFont.setPixelSize(tokens::fontHeadline);
    headingFont.setBold(true);
    m_heading->setFont(headingFont);
    form->addWidget(m_heading);

    m_subtitle = new QLabel(m_form);
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    m_subtitle->setAlignment(Qt::AlignCenter);
    m_subtitle->setWordWrap(true);
    markMuted(m_subtitle);
    form->addWidget(m_subtitle);
    form->addSpacing(tokens::spaceXl);

    m_credentials = new CredentialFields(m_form);
    connect(m_credentials, &CredentialFields::submitted, this, &LoginScreen::submit);
    form->addWidget(m_credentials);

    m_errorLine = new QLabel(m_form);
    m_errorLine->setObjectName(QStringLiteral("errorLine"));
    m_errorLine->setWordWrap(true);
    QPalette errorPalette = m_errorLine->palette();
    // QLabel draws its text in WindowText, so the label's own palette carries the error colour.
    errorPalette.setColor(QPalette::WindowText, toQColor(core::theme::tokens::error));
    m_errorLine->setPalette(errorPalette);
    // The line keeps its room while empty, so the form does not jump when a new sign-in clears it.
    reserveErrorLine();
    form->addSpacing(tokens::spaceXs);
    form->addWidget(m_errorLine);
    form->addSpacing(tokens::spaceMd);

    m_manual = new ManualServersForm(m_form);
    form->addWidget(m_manual);

    m_signIn = new QPushButton(m_form);
    m_signIn->setObjectName(QStringLiteral("primaryButton"));
    // Enter on the focused button does not click it; a click or Space does.
    m_signIn->setAutoDefault(false);
    // Matches the frames drawn at kSpinnerSize, so they are not scaled.
    m_signIn->setIconSize(QSize(kSpinnerSize, kSpinnerSize));
    makeFilled(m_signIn);
    connect(m_signIn, &QPushButton::clicked, this, &LoginScreen::submit);
    form->addWidget(m_signIn);

    // While the user signs in in the browser: where to look, and a way out.
    m_browserStep = new BrowserWaitStep(m_form);
    connect(m_browserStep, &BrowserWaitStep::cancelled, this, &LoginScreen::cancelBrowser);
    // render shows it again whenever m_inBrowser is set.
    m_browserStep->hide();
    form->addWidget(m_browserStep);
    m_foreignServers = new ForeignServersStep(m_form);
    form->addWidget(m_foreignServers);
    form->addSpacing(tokens::spaceXl);

    m_footer = new QLabel(m_form);
    m_footer->setObjectName(QStringLiteral("footer"));
    m_footer->setAlignment(Qt::AlignCenter);
    markMuted(m_footer);
    form->addWidget(m_footer);
}

void LoginScreen::retranslate() {
    const auto &texts = l10n::AppLocalizations::of(m_language);
    // Children that have not set their own direction follow, which moves CredentialFields' at
    // sign.
    setLayoutDirection(l10n::isRightToLeft(m_language) ? Qt::RightToLeft : Qt::LeftToRight);
    if (m_appBar) {
        m_appBarTitle->setText(texts.addAccount());
        // Fetched again because SP_ArrowBack points left or right depending on the widget's layout
        // direction.
        m_back->setIcon(style()->standardIcon(QStyle::SP_ArrowBack, nullptr, m_back));
    }
    m_heading->setText(texts.signInTitle());
    m_subtitle->setText(texts.signInSubtitle());
    m_credentials->retranslate(texts);
    m_manual->retranslate(texts);
    m_browserStep->retranslate(texts);
    m_foreignServers->retranslate(texts.foreignServersNote(), texts.useTheseServers(), texts.cancel());
    // The domain is isolated so that it keeps its own order inside Arabic text.
    m_footer->setText(texts.poweredBy() + QChar(0x2066) + QString::fromUtf8(config::webDomain) + QChar(0x2069));
    render();
}

void LoginScreen::render() {
    const auto &texts = l10n::AppLocalizations::of(m_language);
    // Disabling each container disables every field inside it while busy.
    m_credentials->setEnabled(!m_busy);
    m_signIn->setEnabled(!m_busy);
    m_manual->setEnabled(!m_busy);
    m_browserStep->setVisible(m_inBrowser);
    if (m_busy) {
        m_signIn->setText(texts.signingIn());
        // Starting only when stopped keeps the angle running on across repeated renders.
        if (m_spinner->state() != QAbstractAnimation::Running) {
            m_spinner->start();
        }
        // Draws a frame at once instead of waiting for the next valueChanged.
        updateSpinnerFrame(m_spinner->currentValue().toReal());
    } else {
        m_spinner->stop();
        m_signIn->setText(texts.signIn());
        m_signIn->setIcon(QIcon());
    }
    const QString error = errorText(texts, m_error, m_problem, m_unexpected);
    // submit empties the line first, so the same error after a retry is announced again; a render
    // that leaves the text unchanged stays silent.
    const bool announce = !error.isEmpty() && m_errorLine->text() != error;
    m_errorLine->setText(error);
    if (announce) {
        QAccessibleEvent alert(m_errorLine, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

// One line of the current font; longer messages wrap and make the line taller.
void LoginScreen::reserveErrorLine() {
    m_errorLine->setMinimumHeight(m_errorLine->fontMetrics().height());
}

void LoginScreen::updateSpinnerFrame(qreal angle) {
    // A late frame after the sign-in ends must not put the spinner back on the idle button.
    if (!m_busy) {
        return;
    }
    // The button is disabled while busy, so the spinner takes its disabled text colour.
    const QColor ink = m_signIn->palette().color(QPalette::Disabled, QPalette::ButtonText);
    m_signIn->setIcon(login_icons::spinnerFrame(ink, kSpinnerSize, kSpinnerStroke, angle));
}

void LoginScreen::submit() {
    // A second submit while one runs does nothing.
    if (m_busy) {
        return;
    }
    m_busy = true;
    // Cleared before render, so the old error line empties as the sign-in starts.
    m_error.reset();
    m_problem.reset();
    m_unexpected = false;
    render();
    const QString email = m_credentials->email()->text();
    const QString password = m_credentials->password()->text();
    std::optional<services::ManualServers> manual;
    // A closed form keeps its values but contributes nothing to the sign-in.
    if (m_manual->isOpen()) {
        manual = m_manual->servers();
    }
    // Queued: the service tells us from inside the browser step, and the screen redraws on its own turn.
    services::LoginService::BrowserStarted browser = [screen = QPointer<LoginScreen>(this)] {
        QMetaObject::invokeMethod(
            screen,
            [screen] {
                // The screen may be gone, or the sign-in already over, by the time the queued call
                // runs.
                if (screen && screen->m_busy) {
                    screen->m_inBrowser = true;
                    screen->render();
                    // The sign-in button is disabled now, so focus moves to the one control still
                    // usable.
                    screen->m_browserStep->cancelButton()->setFocus(Qt::OtherFocusReason);
                }
            },
            Qt::QueuedConnection);
    };
    services::LoginService::ConfirmServers confirm =
        [step = QPointer<ForeignServersStep>(m_foreignServers)](QStringList hosts) {
            return ForeignServersStep::ask(step, std::move(hosts));
        };
    // The failure's type is logged; a programming error only frees the screen, anything else is shown as
    // unexpected.
    const auto onFail = [this](std::exception_ptr failure) {
        bool programmingError = false;
        try {
            // Rethrown only to sort the failure by type.
            std::rethrow_exception(failure);
        } catch (const std::logic_error &) {
            programmingError = true;
        } catch (...) {
        }
        // For a programming error the fields stay as submit cleared them, so the error line stays
        // empty.
        if (!programmingError) {
            failed(std::nullopt, std::nullopt, true);
        }
        finished();
    };
    const auto onDone = [this](services::LoginOutcome outcome) {
        // Going on to the mail window may close this screen.
        const QPointer<LoginScreen> self(this);
        // An account means success; otherwise the outcome's error and problem are shown.
        if (outcome.account) {
            succeeded(*outcome.account);
        } else {
            failed(outcome.error, outcome.problem, false);
        }
        // If succeeded closed the screen, nothing more may touch it.
        if (self) {
            finished();
        }
    };
    core::spawnFor(this, signIn(&m_graph, email, password, std::move(manual), std::move(browser), std::move(confirm)),
                   onDone, onFail, QStringLiteral("LoginScreen"), QStringLiteral("Sign-in"));
}

void LoginScreen::succeeded(const domain::MailAccount &account) {
    // The accounts controller hears of the account before any navigation.
    m_graph.controller(app::accountsProvider).signedIn(account);
    if (!m_router) {
        return;
    }
    // Adding an account returns to the previous page; a first sign-in, or a router with nothing to
    // pop, goes to /home.
    if (m_mode == LoginMode::addAccount && m_router->canPop()) {
        m_router->pop();
    } else {
        m_router->go(QStringLiteral("/home"));
    }
}

void LoginScreen::failed(std::optional<services::LoginError> error, std::optional<services::ServerProblem> problem,
                         bool unexpected) {
    m_error = error;
    m_problem = problem;
    m_unexpected = unexpected;
    // When nothing names the servers, the user can: open the fields for them.
    if (error == LoginError::serversNotFound && !m_manual->isOpen()) {
        m_manual->setOpen(true);
    }
}

void LoginScreen::finished() {
    // Read before the reset, because the cancel button is about to hide.
    const bool fromBrowser = m_inBrowser;
    m_busy = false;
    m_inBrowser = false;
    render();
    if (fromBrowser) {
        // Focus would otherwise stay on the now hidden cancel button.
        m_credentials->email()->setFocus(Qt::OtherFocusReason);
    }
}

void LoginScreen::cancelBrowser() {
    // Outside the browser step a cancel does nothing; what the service then reports returns
    // through onDone like any other outcome.
    if (m_inBrowser) {
        m_graph.read(app::loginServiceProvider)->cancelBrowserSignIn();
    }
}

void LoginScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Typing goes to the address field from the start; later shows keep wherever the user left the focus.
    if (!m_focusPlaced) {
        m_focusPlaced = true;
        m_credentials->email()->setFocus(Qt::OtherFocusReason);
    }
}

void LoginScreen::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    switch (event->type()) {
        case QEvent::LocaleChange:
        case QEvent::LanguageChange:
            // m_heading is set only in buildForm, so this skips events that arrive before the form
            // exists.
            if (m_heading) {
                m_language = m_graph.read(app::uiLanguageProvider);
                retranslate();
            }
            break;
        case QEvent::FontChange:
            if (m_errorLine) {
                // The reserved height follows the new font.
                reserveErrorLine();
            }
            break;
        default:
            break;
    }
}

}  // namespace qm::ui
