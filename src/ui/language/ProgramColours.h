// The program-grid colours of the display settings as Qt colours. Slots that
// were never filled (a workcell built without settings) fall back to the
// defaults, so a grid never shows black text on black.
#pragma once

#include <QColor>
#include <QFont>

#include "core/Settings.h"
#include "core/Workcell.h"
#include "platform/QtText.h"

namespace teska::ui {

inline constexpr int kProgramBackground = 21;
inline constexpr int kProgramText = 22;
inline constexpr int kEditBackground = 27;
inline constexpr int kEditText = 28;

// Colour slots hold &HBBGGRR.
inline QColor ColourOf(std::int32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

// The pair of slots (background, text); the defaults when both are equal.
inline std::pair<QColor, QColor> ColourPair(const core::Workcell& cell, int back, int text) {
  auto colours = cell.Colours;
  if (colours[static_cast<std::size_t>(back)] == colours[static_cast<std::size_t>(text)])
    colours = core::DefaultColours();
  return {ColourOf(colours[static_cast<std::size_t>(back)]),
          ColourOf(colours[static_cast<std::size_t>(text)])};
}

inline QFont DisplayFont(const core::Workcell& cell) {
  QFont font;
  if (!cell.Font.Face.empty()) font.setFamily(platform::Q(cell.Font.Face));
  if (cell.Font.Size > 0) font.setPointSizeF(cell.Font.Size);
  font.setBold(cell.Font.Bold != 0);
  font.setItalic(cell.Font.Italic != 0);
  return font;
}

}  // namespace teska::ui
