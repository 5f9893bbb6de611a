/*
 * Uses the maker registered for the model's kind. An empty maker, or one that returns null, falls
 * through to the fallback. With no fallback, the result is null.
 */
#include "ui/ViewFactory.h"

namespace teska::ui {

void ViewFactory::Register(core::WindowKind kind, MakeView make) { m_makers[kind] = std::move(make); }

void ViewFactory::SetFallback(MakeView make) { m_fallback = std::move(make); }

QWidget* ViewFactory::Create(core::WindowModel& model) const {
  if (const auto it = m_makers.find(model.Kind()); it != m_makers.end() && it->second) {
    if (QWidget* view = it->second(model)) return view;
  }
  return m_fallback ? m_fallback(model) : nullptr;
}

}  // namespace teska::ui
