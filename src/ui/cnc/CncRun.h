// The CNC window's machine side on the desktop: the Run menu, the 500 ms tick
// of each CNC window through the tick gate (caption and grid follow it), and
// the door, power and pause prompts as small non-modal windows.
#pragma once

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "cnc/CncWindowControl.h"

class QMessageBox;
class QTableView;
class QWidget;

namespace teska::cnc {
class CncProgramEditor;
}

namespace teska::ui {

class TickGate;

// What the Run menu needs besides the window: its control (looked up on every
// use, as the session may replace it), and what to do after Start or Draw (the
// program window takes the focus again).
struct CncRunMenuHooks {
  std::function<cnc::CncWindowControl*()> Control;
  std::function<void()> AfterStart;
};

// "Toggle <name> &Online/Offline" (Ctrl+O), "&Start <name> Sequence" (F5) and,
// for the mill, "&Draw" (Shift+F5). The checked and enabled states come from the
// last status the window's tick read; the shortcuts work while the menu is
// closed, and each item checks the state for itself.
QMenu* BuildCncRunMenu(cnc::CncProgramEditor& editor, const CncRunMenuHooks& hooks, QWidget* parent);

// Drives one CNC window's control from the gate every 500 ms while it exists,
// and shows what the tick changed: the caption and the grid's current row and
// highlight style.
class CncWindowTicker : public QObject {
  Q_OBJECT

 public:
  CncWindowTicker(std::function<std::shared_ptr<cnc::CncWindowControl>()> control, TickGate* gate,
                  QTableView* grid, std::function<void()> captionChanged, QObject* parent);
  ~CncWindowTicker() override;
  void Tick();

 private:
  void Bind(const std::shared_ptr<cnc::CncWindowControl>& control);
  void ShowGrid(const cnc::CncWindowControl& control);

  std::function<std::shared_ptr<cnc::CncWindowControl>()> m_control;
  QPointer<TickGate> m_gate;
  QPointer<QTableView> m_grid;
  std::function<void()> m_captionChanged;
  // The control this ticker drives; it may be replaced or dropped by the
  // session when its window goes.
  std::weak_ptr<cnc::CncWindowControl> m_bound;
  int m_tickId = 0;
};

// The prompts as non-modal message windows over the main window, one per
// prompt and machine, raised without taking the focus.
class QtCncPrompts : public cnc::CncMachinePrompts {
 public:
  explicit QtCncPrompts(QWidget* parent) : m_parent(parent) {}
  ~QtCncPrompts() override;
  void Show(cnc::CncPromptKind prompt, int device, const cnc::CncPromptText& text) override;
  void Close(cnc::CncPromptKind prompt, int device) override;
  QMessageBox* Find(cnc::CncPromptKind prompt, int device) const;

 private:
  QPointer<QWidget> m_parent;
  std::map<std::pair<cnc::CncPromptKind, int>, QPointer<QMessageBox>> m_open;
};

}  // namespace teska::ui
