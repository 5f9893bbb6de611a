// The Colours dialog without its window: the screen elements it lists, the
// colour of the selected one, and what choosing a colour, "&Default" and
// "&Cancel" do to the colour table. "Ok" keeps the table as it is.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "core/Settings.h"
#include "core/Workcell.h"

namespace teska::core {

class ColoursEditor {
 public:
  // broadcastResize re-applies the colours to the windows (BroadcastResize).
  ColoursEditor(std::array<std::int32_t, kColourSlots>& colours, std::function<void()> broadcastResize);

  std::span<const ColourElement> Elements() const { return ColourElements(); }
  // Opening selects the first element.
  void Select(int element);
  int Selected() const { return m_selected; }
  std::int32_t SelectedColour() const;

  // The colour dialog's answer for the selected element. Only the program grid
  // slots (above 20) are applied to the windows.
  void ChooseColour(std::int32_t colour);
  // Every slot back to its default.
  void Default();
  // Every slot changed since opening goes back to its value then.
  void Cancel();

 private:
  int SelectedSlot() const;

  std::array<std::int32_t, kColourSlots>& m_colours;
  std::array<std::int32_t, kColourSlots> m_kept;
  std::function<void()> m_broadcastResize;
  int m_selected = 0;
};

}  // namespace teska::core
