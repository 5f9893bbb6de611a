// Makes the view an MDI child shows for a window model, by the model's window
// kind; a kind with no view of its own, or a model its kind's maker cannot show,
// gets the fallback view.
#pragma once

#include <functional>
#include <map>

#include "core/WindowModel.h"

class QWidget;

namespace teska::ui {

class ViewFactory {
 public:
  // Returns the view for the model, or null when it cannot show that model.
  using MakeView = std::function<QWidget*(core::WindowModel& model)>;

  void Register(core::WindowKind kind, MakeView make);
  void SetFallback(MakeView make);
  // The view of the model's kind, else the fallback's; null when neither makes one.
  QWidget* Create(core::WindowModel& model) const;

 private:
  std::map<core::WindowKind, MakeView> m_makers;
  MakeView m_fallback;
};

}  // namespace teska::ui
