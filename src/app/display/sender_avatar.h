#pragma once

#include "core/theme/theme_tokens.h"
#include "domain/models/mail_person.h"

#include <QStringView>
#include <QtGlobal>

#include <array>

namespace qm::app::display {

// Avatar background colours as 0xAARRGGBB, picked by avatarColorIndex.
inline constexpr std::array<quint32, 8> kAvatarColors = [] {
    std::array<quint32, 8> colors{};
    for (std::size_t i = 0; i < colors.size(); ++i)
        colors[i] = 0xFF000000u | core::theme::tokens::hexOf(core::theme::tokens::avatarColors[i]);
    return colors;
}();

// Index into kAvatarColors for an address: the same address, in any letter case, always gets the same colour,
// in every view and every run. The hash is the 32-bit polynomial string hash (h = 31·h + unit over the UTF-16
// units of the lower-cased address), its absolute value modulo 8.
int avatarColorIndex(QStringView address);

inline int avatarColorIndex(const domain::MailPerson &person) {
    return avatarColorIndex(person.email);
}

inline quint32 avatarColor(const domain::MailPerson &person) {
    return kAvatarColors[static_cast<std::size_t>(avatarColorIndex(person))];
}

}  // namespace qm::app::display
