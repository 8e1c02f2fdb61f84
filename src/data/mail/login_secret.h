#pragma once

#include "data/oauth/bearer.h"

#include <QString>

#include <memory>

namespace qm::data::mail {

// What an account logs in with, to IMAP and SMTP alike: its password, or (accounts that sign in with OAuth)
// the source of its access tokens; the password is empty then.
struct LoginSecret {
    QString password;
    std::shared_ptr<oauth::AccessTokenSource> tokens;
};

}  // namespace qm::data::mail
