// The CNC window's Wizards menu and the small CNC dialogs: the lathe's Thread
// Wizard, which pastes one G33 block into the window, the "SEGMENT WIZARD"
// window, and the mill's "Block Size" dialog (also opened by the mill
// simulation's Size menu).
#pragma once

#include <QDialog>
#include <functional>

#include "cnc/BlockSizeDialog.h"
#include "cnc/ThreadWizard.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;

namespace teska::core {
class WindowModel;
}
namespace teska::cnc {
class CncProgramEditor;
struct CncTransferArea;
struct CncCurrentSettings;
}  // namespace teska::cnc

namespace teska::ui {

// "Thread Wizard": OK pastes the thread's block into target through the
// transfer area; Cancel closes.
class ThreadWizardDialog : public QDialog {
  Q_OBJECT

 public:
  ThreadWizardDialog(cnc::CncTransferArea& area, core::WindowModel& target, QWidget* parent);

  cnc::ThreadWizard& Wizard() { return m_wizard; }
  QListWidget* Names() const { return m_names; }
  QLineEdit* Length() const { return m_length; }
  QLineEdit* Pitch() const { return m_pitch; }
  QCheckBox* Metric() const { return m_metric; }
  QLabel* Radius() const { return m_radius; }
  QLabel* Depth() const { return m_depth; }

 public slots:
  // QDialog
  void accept() override;

 private:
  void ShowValues();
  void LeavePitch();
  void LeaveLength();

  cnc::CncTransferArea* m_area;
  core::WindowModel* m_target;
  cnc::ThreadWizard m_wizard;
  QListWidget* m_names;
  QLineEdit* m_length;
  QLineEdit* m_pitch;
  QCheckBox* m_metric;
  QLabel* m_radius;
  QLabel* m_depth;
};

// "Block Size": the blank's X and Y sizes and the unit of the current CNC
// settings. OK is also the default and the cancel button.
class BlockSizeWindow : public QDialog {
  Q_OBJECT

 public:
  BlockSizeWindow(cnc::CncCurrentSettings& settings, QWidget* parent);

  QLineEdit* XSize() const { return m_x; }
  QLineEdit* YSize() const { return m_y; }
  QCheckBox* Metric() const { return m_metric; }

 public slots:
  // QDialog
  void accept() override;
  void reject() override;

 private:
  void ShowTexts();

  cnc::BlockSizeDialog m_dialog;
  QLineEdit* m_x;
  QLineEdit* m_y;
  QCheckBox* m_metric;
};

// Opens "Block Size" modally on the settings and returns when it has closed.
void ShowBlockSizeDialog(cnc::CncCurrentSettings& settings, QWidget* parent);

// "SEGMENT WIZARD": the lathe profile segment form. It generates nothing: OK
// leaves it open and Cancel closes it.
class SegmentWizardWindow : public QDialog {
  Q_OBJECT

 public:
  explicit SegmentWizardWindow(QWidget* parent);

 public slots:
  // QDialog
  void accept() override {}
};

// The "Wi&zards" menu: "&Thread" and "&Segment" for a lathe, "&Arcs" (no
// action) for a mill. changed is called after the program changed.
QMenu* BuildCncWizardsMenu(cnc::CncProgramEditor& editor, const std::function<void()>& changed,
                           QWidget* parent);

}  // namespace teska::ui
