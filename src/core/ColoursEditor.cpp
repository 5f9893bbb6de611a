/*
 * Edits the caller's colour table in place while keeping the copy taken at construction, which
 * Cancel restores. Each change the windows must show calls the resize callback, which may be
 * empty.
 */
#include "core/ColoursEditor.h"

namespace teska::core {

ColoursEditor::ColoursEditor(std::array<std::int32_t, kColourSlots>& colours,
                             std::function<void()> broadcastResize)
    : m_colours(colours), m_kept(colours), m_broadcastResize(std::move(broadcastResize)) {}

void ColoursEditor::Select(int element) {
  // An index outside the element list leaves the selection unchanged.
  if (element >= 0 && element < static_cast<int>(Elements().size())) m_selected = element;
}

int ColoursEditor::SelectedSlot() const { return Elements()[static_cast<std::size_t>(m_selected)].Slot; }

std::int32_t ColoursEditor::SelectedColour() const {
  return m_colours[static_cast<std::size_t>(SelectedSlot())];
}

void ColoursEditor::ChooseColour(std::int32_t colour) {
  const int slot = SelectedSlot();
  // Only the low 24 bits are kept, so 0x12345678 is stored as 0x345678.
  m_colours[static_cast<std::size_t>(slot)] = colour & 0xFFFFFF;
  if (slot > 20 && m_broadcastResize) m_broadcastResize();
}

void ColoursEditor::Default() {
  m_colours = DefaultColours();
  if (m_broadcastResize) m_broadcastResize();
}

void ColoursEditor::Cancel() {
  for (std::size_t i = 0; i < m_colours.size(); ++i) {
    if (m_colours[i] != m_kept[i]) m_colours[i] = m_kept[i];
  }
  if (m_broadcastResize) m_broadcastResize();
}

}  // namespace teska::core
