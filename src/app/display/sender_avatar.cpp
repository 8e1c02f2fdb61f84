#include "app/display/sender_avatar.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

namespace qm::app::display {

int avatarColorIndex(QStringView address) {
    std::uint32_t hash = 0;  // unsigned: wraps like the signed 32-bit hash it stands for
    for (const QChar unit : address.toString().toLower()) {
        hash = 31U * hash + unit.unicode();
    }
    const auto value = static_cast<std::int64_t>(static_cast<std::int32_t>(hash));
    return static_cast<int>(std::llabs(value) % static_cast<std::int64_t>(kAvatarColors.size()));
}

}  // namespace qm::app::display
