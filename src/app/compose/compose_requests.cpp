/*
 * Holds one process-wide request key, made on first use, and turns any mailto link it can read
 * into a draft request through that key.
 */
#include "app/compose/compose_requests.h"

#include "domain/mailto_link.h"

namespace qm::app {

ComposeRequestKey &composeRequestKey() {
    static ComposeRequestKey key;
    return key;
}

bool requestMailto(QStringView link) {
    auto draft = domain::mailto::readDraft(link);
    if (!draft)
        return false;
    composeRequestKey().request(std::move(*draft));
    return true;
}

}  // namespace qm::app
