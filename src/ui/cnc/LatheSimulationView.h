// The lathe's "Graphical Execution" window: a side view of the bar of stock a
// headless LatheSimulation turns into the part, block by block on a 1 ms tick
// through the tick gate. The toolbar has Back, Step (then "&Continue"),
// Start ("&Pause" while running), Abort, To Row, the fast box, the scrub
// slider and the X, Z and "DoC" labels; the menus are "&Setup" and
// "&Options". Depth-of-cut and violation warnings pause the run in the
// "WARNING" frame. The window and the lathe's grid stay in step: the block
// drawn is the grid's current row, and clicking a drawn segment selects its
// row.
#pragma once

#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "cnc/CncProgram.h"
#include "cnc/CncTransferArea.h"
#include "cnc/LatheScrub.h"
#include "cnc/LatheSimulation.h"
#include "core/WindowModel.h"
#include "ui/cnc/CncGraphicsWindow.h"

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QSlider;

namespace teska::core {
class Prompts;
class Workcell;
}  // namespace teska::core
namespace teska::cnc {
class CncProgramEditor;
}

namespace teska::ui {

class TickGate;

// The window's model: it takes "Exe" from the window command channel.
class LatheGraphicsWindow : public CncGraphicsWindow {};

// What the window needs from the desktop.
struct LatheSimulationHooks : CncGraphicsHooks {
  // The "Lathe Setup" dialog on the current settings; true when it changed
  // them. The window's own dialog when not set.
  std::function<bool(cnc::CncCurrentSettings& settings)> Setup;
  // The tool homes of a lathe (the driver's ReadLatheCalib) by its device
  // entry; the cell's defaults when not set or when it gives none.
  std::function<std::optional<core::LatheRecord>(int entry)> Calibration;
};

class LatheCanvas;

class LatheSimulationView : public QWidget {
  Q_OBJECT

 public:
  enum ButtonId { Back, Step, Start, Abort, ToRow, ButtonCount };

  LatheSimulationView(LatheGraphicsWindow& window, LatheSimulationHooks hooks, QWidget* parent = nullptr);
  ~LatheSimulationView() override;

  // Copies the current lathe's settings and program and makes a fresh run of
  // it: the bar uncut, block pointer 1. False (and the window goes) when the
  // cell has no lathe.
  bool Prepare();
  // Prepares when nothing is loaded yet (the window was activated).
  void Activated();
  // The toolbar.
  void StepBack();
  void StepForward();
  void StartOrPause();
  void AbortRun();
  void RunToSelectedRow();
  void Pause();
  // The lathe window is going: the window no longer shows its rows.
  void Forget(const core::WindowModel& lathe);
  // Shows the part as it was after step k of the run (the slider).
  void ShowStep(std::size_t step);
  // The segment under a point of the drawing area (pixels), selected in the
  // picture and as the lathe grid's row.
  void ClickAt(QPoint pixel);
  // "&Setup".
  void EditSetup();

  bool Running() const { return m_running; }
  bool Ended() const { return m_ended; }
  const cnc::LatheSimulation* Simulation() const { return m_simulation.get(); }
  const cnc::LatheScrub& Scrub() const { return m_scrub; }
  std::size_t ShownStep() const { return m_shown; }
  // The stock as the picture shows it.
  const std::vector<std::int16_t>& ShownProfile() const { return m_profile; }
  std::optional<std::size_t> SelectedSegment() const { return m_selected; }
  cnc::CncProgramEditor* Lathe() const { return m_lathe; }
  LatheCanvas* Canvas() const { return m_canvas; }
  QPushButton* Button(ButtonId id) const { return m_buttons[id]; }
  QCheckBox* Fast() const { return m_fast; }
  QSlider* Slider() const { return m_slider; }
  QFrame* WarningFrame() const { return m_warning; }
  QString WarningText() const;
  // "X 14.0mm Z 40.0mm DoC 0.5mm".
  QString PositionText() const;
  const QList<QMenu*>& Menus() const { return m_menus; }
  // "Show &Cut", "Show &Tool", "Show &Running Coordinates", "&Pause on error".
  QAction* Option(int index) const { return m_options[index]; }
  // Pixels per count, and the pixel of a position (X from the axis upwards, Z
  // from the chuck to the right).
  double Scale() const { return m_scale; }
  QPointF Pixel(double x, double z) const;
  QImage Picture() const;
  // File › Compare with: another program's finished part (its radius per
  // 0.1 mm of Z) and tool path drawn over this run, dashed in a colour of their
  // own, until another comparison or none replaces them.
  void SetComparison(std::vector<std::vector<cnc::LathePoint>> paths, std::vector<std::int16_t> profile);
  std::size_t ComparisonPaths() const { return m_comparePaths.size(); }

 private:
  friend class LatheCanvas;
  void Tick();
  void StartRun();
  // One block forward from the end of what has run; false when the run
  // stopped or paused on a warning.
  bool Advance();
  // The run stopped (its end, M02, an error or Abort): the timer and the fast
  // box go off, the warning hides, the grid goes back to single cells and the
  // transfer area is emptied.
  void Finish();
  void AfterSteps();
  void ShowWarning(const std::string& text);
  void HideWarning();
  void Rescale();
  void RedrawPaths();
  void DrawPaths(std::size_t from, std::size_t to);
  void ShowMessages();
  void ShowGridRow(int row, bool wholeRows);
  void UpdateControls();
  void Paint(QPainter& p) const;
  cnc::CncProgramEditor* FindLathe() const;

  LatheGraphicsWindow* m_window;
  LatheSimulationHooks m_hooks;
  LatheCanvas* m_canvas;
  QPushButton* m_buttons[ButtonCount]{};
  QCheckBox* m_fast;
  QSlider* m_slider;
  QLabel* m_x;
  QLabel* m_z;
  QLabel* m_doc;
  QLabel* m_time = nullptr;
  QFrame* m_warning;
  QLabel* m_warningText;
  QList<QMenu*> m_menus;
  QAction* m_options[4]{};
  cnc::CncProgramEditor* m_lathe = nullptr;
  // The program copied at the preparing, the run over it and what each step drew.
  cnc::CncProgram m_program;
  std::unique_ptr<cnc::LatheSimulation> m_simulation;
  cnc::LatheScrub m_scrub;
  std::vector<double> m_docs;  // each step's depth of cut (counts)
  std::vector<int> m_tools;    // the tool after each step
  cnc::LathePoint m_start;     // where the tool stands before the first block
  int m_startTool = 1;
  std::vector<std::int16_t> m_profile;
  std::size_t m_shown = 0;     // the step the picture shows
  std::size_t m_drawn = 0;     // segments in the path layer
  std::size_t m_messages = 0;  // messages of the run shown so far
  std::optional<std::size_t> m_selected;
  std::vector<std::vector<cnc::LathePoint>> m_comparePaths;
  std::vector<std::int16_t> m_compareProfile;
  std::optional<int> m_targetRow;  // "To Row": the run pauses on it
  double m_scale = 1;
  QPointF m_origin;  // the pixel of X 0, Z 0
  QImage m_paths;
  int m_tickId = 0;
  bool m_running = false;
  bool m_ended = false;
};

// The drawing area: the stock, the paths and the tool, the selected segment
// over them; a click selects.
class LatheCanvas : public QWidget {
  Q_OBJECT

 public:
  explicit LatheCanvas(LatheSimulationView& view);
  QSize sizeHint() const override;

 protected:
  // QWidget
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  LatheSimulationView* m_view;
};

// The "Lathe Setup" dialog: the stock radius and length and the largest depth
// of cut, in millimetres. True after OK; Cancel leaves the settings as they were.
bool ShowLatheSetupDialog(cnc::CncCurrentSettings& settings, QWidget* parent);

}  // namespace teska::ui
