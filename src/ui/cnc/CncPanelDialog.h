// The control panel of a mill or lathe on the desktop, over the headless
// CncPanel: the jog buttons (motion only while the mouse button, Space or
// Enter is held; the panel's own watch stops a jog that stops saying it is
// held, loses the focus or finds another modal window over it), the jog feed,
// spindle and tool lists, the status grid (the lathe's X and Z cells take new
// tool offsets), the program buttons, vice or chuck, the swarf blaster, and
// the Setup, Mill Calibration and About menus.
#pragma once

#include <QDialog>
#include <array>
#include <memory>

#include "cnc/CncPanel.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QTableWidget;
class QTimer;

namespace teska::ui {

class ServiceWindow;

class CncPanelDialog : public QDialog {
  Q_OBJECT

 public:
  // serviceMenus: the program was started with "/b" (the Setup menu shows).
  CncPanelDialog(std::unique_ptr<cnc::CncPanel> panel, bool serviceMenus, QWidget* parent = nullptr,
                 ServiceWindow* service = nullptr);
  ~CncPanelDialog() override;

  cnc::CncPanel& Panel() { return *m_panel; }
  QPushButton* JogButton(int i) const { return m_jog.at(static_cast<std::size_t>(i)); }
  QTableWidget* Status() const { return m_status; }
  QComboBox* Feed() const { return m_feed; }
  QComboBox* Spindle() const { return m_spindle; }
  QComboBox* Tool() const { return m_tool; }
  QCheckBox* Metric() const { return m_metric; }
  QMenu* SetupMenu() const { return m_setup; }
  // The 500 ms tick (the panel heartbeat calls it).
  void TickPanel();
  // The jog's own watch.
  void WatchJog();

 public slots:
  void done(int result) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void Refresh();
  void FillFeed();
  void Highlight(int column);

  std::unique_ptr<cnc::CncPanel> m_panel;
  std::array<QPushButton*, 6> m_jog{};
  QTableWidget* m_status = nullptr;
  QComboBox* m_feed = nullptr;
  QComboBox* m_spindle = nullptr;
  QComboBox* m_tool = nullptr;
  QCheckBox* m_metric = nullptr;
  QLabel* m_powerOn = nullptr;
  QGroupBox* m_program = nullptr;
  QPushButton* m_pause = nullptr;
  QPushButton* m_abort = nullptr;
  QPushButton* m_continue = nullptr;
  QPushButton* m_cw = nullptr;
  QPushButton* m_ccw = nullptr;
  QMenu* m_setup = nullptr;
  QAction* m_hardHome = nullptr;
  QAction* m_setDatum = nullptr;
  QTimer* m_watch = nullptr;
  bool m_filling = false;
};

// Opens the panel of CncMachines[cncSlot] modally, centred over the main window.
void OpenCncPanel(std::unique_ptr<cnc::CncPanel> panel, bool serviceMenus, QWidget& mainWindow,
                  ServiceWindow* service);

}  // namespace teska::ui
