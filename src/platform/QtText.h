// Text from the program's UTF-8 strings to Qt's strings, converted the same way
// everywhere (Qt's own toStdString() is the way back).
#pragma once

#include <QString>
#include <string_view>

namespace teska::platform {

inline QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace teska::platform
