#pragma once

#include "domain/models/compose_draft.h"

#include <QStringView>

#include <functional>

namespace qm::app {

// New messages asked for from outside the composer's own buttons: a mailto link clicked in a mail, or one the
// system handed to the program. Whoever owns the window installs the handler: it brings the window forward
// and opens the composer once an account is signed in. Until one is installed, requests are dropped.
class ComposeRequestKey {
public:
    using Handler = std::function<void(domain::ComposeDraft)>;

    void install(Handler handler) { m_handler = std::move(handler); }
    void uninstall() { m_handler = {}; }
    bool installed() const { return bool(m_handler); }
    void request(domain::ComposeDraft draft) const {
        if (m_handler)
            m_handler(std::move(draft));
    }

private:
    Handler m_handler;
};

ComposeRequestKey &composeRequestKey();

// Reads a mailto link with the one set of mailto rules and asks for its draft. False when the text is no
// mailto link (or one too long to read), so that nothing was asked.
bool requestMailto(QStringView link);

}  // namespace qm::app
