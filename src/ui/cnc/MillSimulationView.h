// The mill's "Graphical Execution" window: the plan view of the tool path a
// headless MillSimulation draws, block by block on a 1 ms tick through the
// tick gate, with a toolbar (Back, Run/Pause, Step, To Row, Fast, the scrub
// slider and the X, Y, Z position) and the menus "&Key" and "&Size". The
// window and the mill's grid stay in step: the block drawn is the grid's
// current row, and clicking a drawn segment selects its row.
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "cnc/CncTransferArea.h"
#include "cnc/MillScrub.h"
#include "cnc/MillSimulation.h"
#include "core/WindowModel.h"
#include "ui/cnc/CncGraphicsWindow.h"

class QCheckBox;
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
class MillGraphicsWindow : public CncGraphicsWindow {};

// What the window needs from the desktop.
struct MillSimulationHooks : CncGraphicsHooks {
  // Where "Teska3.fnt" is.
  std::filesystem::path FontFolder;
};

// What a picture already holds: the segments painted on it by their place in
// quarter pixels, colour and width, so that a tool path that goes over itself
// again (a contour cut round and round, passes over the same line) is painted
// once. Cleared whenever the picture is.
class MillPaintMemo {
 public:
  void Clear() { m_seen.clear(); }
  // True when an equal segment was painted before; else remembers this one.
  bool Painted(const cnc::MillSegment& segment, double scale, std::int32_t colour, double width);

 private:
  struct Key {
    std::array<std::int32_t, 8> Values{};
    bool operator==(const Key&) const = default;
  };
  struct Hash {
    std::size_t operator()(const Key& key) const noexcept;
  };
  std::unordered_set<Key, Hash> m_seen;
};

class MillCanvas;

class MillSimulationView : public QWidget {
  Q_OBJECT

 public:
  MillSimulationView(MillGraphicsWindow& window, MillSimulationHooks hooks, QWidget* parent = nullptr);
  ~MillSimulationView() override;

  // Copies the current mill's program and makes a fresh run of it: nothing
  // drawn, block pointer 1. False (and the window goes) when the cell has no mill.
  bool Prepare();
  // Prepares when nothing is loaded yet (the window was activated).
  void Activated();
  // The toolbar: Back, Run/Pause (what "Exe" clicks), Step, To Row.
  void StepBack();
  void RunOrPause();
  void StepForward();
  void RunToSelectedRow();
  void Pause();
  // The mill window is going: the window no longer shows its rows.
  void Forget(const core::WindowModel& mill);
  // Shows the picture as it was after step k of the run (the slider).
  void ShowStep(std::size_t step);
  // The segment under a point of the drawing area (pixels), selected in the
  // picture and as the mill grid's row.
  void ClickAt(QPoint pixel);
  // "&Key" and "&Size".
  void ShowKey();
  void ChangeSize();

  bool Running() const { return m_running; }
  const cnc::MillSimulation* Simulation() const { return m_simulation.get(); }
  const cnc::MillScrub& Scrub() const { return m_scrub; }
  std::size_t ShownStep() const { return m_shown; }
  std::optional<std::size_t> SelectedSegment() const { return m_selected; }
  cnc::CncProgramEditor* Mill() const { return m_mill; }
  MillCanvas* Canvas() const { return m_canvas; }
  QPushButton* Button(int index) const { return m_buttons[index]; }
  QCheckBox* Fast() const { return m_fast; }
  QSlider* Slider() const { return m_slider; }
  QString PositionText() const;
  const QList<QMenu*>& Menus() const { return m_menus; }
  // Counts per pixel and the pixel of a position in counts.
  double Scale() const { return m_scale; }
  QPointF Pixel(double x, double y) const { return {x * m_scale, y * m_scale}; }
  QImage Picture() const;
  // File › Compare with: another program's tool path drawn over this run in
  // a colour of its own, until another comparison or none replaces it.
  void SetComparison(std::vector<cnc::MillSegment> segments, std::vector<cnc::MillPoint> points);
  std::size_t ComparisonSegments() const { return m_compareSegments.size(); }

 private:
  friend class MillCanvas;
  void Tick();
  void Start();
  // The run ended (its end, M02 or an error): the timer and the fast box go
  // off, the grid goes back to single cells and the transfer area is emptied.
  void Finish();
  void AfterSteps();
  void Rescale();
  void Redraw();
  void DrawSegments(std::size_t from, std::size_t to);
  void ShowMessages();
  void ShowGridRow(int row, bool wholeRows);
  void UpdateControls();
  cnc::CncProgramEditor* FindMill() const;

  MillGraphicsWindow* m_window;
  MillSimulationHooks m_hooks;
  MillCanvas* m_canvas;
  QPushButton* m_buttons[4]{};
  QCheckBox* m_fast;
  QSlider* m_slider;
  QLabel* m_x;
  QLabel* m_y;
  QLabel* m_z;
  QLabel* m_time;
  QList<QMenu*> m_menus;
  QPointer<QWidget> m_millView;
  cnc::CncProgramEditor* m_mill = nullptr;
  // The program copied at the preparing, the run over it and what each step drew.
  cnc::CncTransferArea m_program;
  std::unique_ptr<cnc::EngraveTextSource> m_text;
  std::unique_ptr<cnc::MillSimulation> m_simulation;
  cnc::MillScrub m_scrub;
  std::size_t m_shown = 0;     // the step the picture shows
  std::size_t m_drawn = 0;     // segments in the picture
  std::size_t m_messages = 0;  // messages of the run shown so far
  std::optional<std::size_t> m_selected;
  std::vector<cnc::MillSegment> m_compareSegments;
  std::vector<cnc::MillPoint> m_comparePoints;
  std::optional<int> m_targetRow;  // "To Row": the run pauses on it
  double m_scale = 1;
  QImage m_image;
  MillPaintMemo m_memo;
  int m_tickId = 0;
  bool m_running = false;
  bool m_ended = false;
};

// The drawing area: the picture, the selected segment over it; a click selects,
// a double click puts the picture on the clipboard.
class MillCanvas : public QWidget {
  Q_OBJECT

 public:
  explicit MillCanvas(MillSimulationView& view);
  QSize sizeHint() const override;

 protected:
  // QWidget
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  MillSimulationView* m_view;
};

// Paints segments [from, to) of a run onto image at scale pixels per count,
// skipping those the memo says are there already; the rectangle painted.
QRect PaintMillSegments(QImage& image, const cnc::MillSimulation& simulation, std::size_t from,
                        std::size_t to, double scale, MillPaintMemo* memo = nullptr);

// "Mill Key": a swatch and the depth and tool texts of every pen the run used.
// Clicking a swatch picks its colour; true when a colour changed (pens then
// hold the new colours).
bool ShowMillKey(std::vector<cnc::CncPen>& pens, bool metric, QWidget* parent);
// The "Engrave" dialog through the prompts: asked again while the answer is
// empty, trimmed and cut to the longest text allowed.
std::unique_ptr<cnc::EngraveTextSource> MakeEngraveTextSource(core::Prompts* prompts);
// "Depth of Cut Colours": twenty colour fields; nullopt on Esc.
std::optional<QColor> ChooseDepthColour(const QColor& current, QWidget* parent);

}  // namespace teska::ui
