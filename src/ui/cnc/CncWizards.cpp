/*
 * Qt dialogs and the Wizards menu for the CNC program window. ThreadWizardDialog and
 * BlockSizeWindow keep no values of their own. When a field's editing finishes, its text is copied
 * into the headless helper, the helper's Leave method runs on it, and the helper's text is written
 * back to the field. On OK the last texts are handed to the helper's Accept. The segment window is
 * laid out with no behaviour attached, and BuildCncWizardsMenu sets the items' enabled states from
 * the editor type each time the menu opens, then checks the type again when an item is triggered.
 */
#include "ui/cnc/CncWizards.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "cnc/CncProgramEditor.h"
#include "cnc/CncTransferArea.h"
#include "platform/QtText.h"
#include "ui/Dialogs.h"

namespace teska::ui {

using platform::Q;

namespace {

// The width fits characters plus two digit widths plus 8 px: with '0' 7 px wide and 8 characters
// that is 7 × 10 + 8 = 78 px. The maximum length also caps what can be typed.
QLineEdit* Text(const QString& name, int characters, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setMaxLength(characters);
  edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * (characters + 2) + 8);
  return edit;
}

// Dialogs are centred over the parent's top-level window; with no parent they are not moved.
void CentreOnMainWindow(QDialog& dialog, QWidget* parent) {
  if (parent && parent->window()) CentreDialog(dialog, *parent->window());
}

}  // namespace

// --- Thread Wizard ---------------------------------------------------------------------

ThreadWizardDialog::ThreadWizardDialog(cnc::CncTransferArea& area, core::WindowModel& target, QWidget* parent)
    : QDialog(parent), m_area(&area), m_target(&target), m_wizard(area.Settings) {
  setObjectName(QStringLiteral("ThreadWizard"));
  setWindowTitle(QStringLiteral("Thread Wizard"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

  m_names = new QListWidget(this);
  m_names->setObjectName(QStringLiteral("Name"));
  // The list follows ThreadTable's order, so a list row is also the table row passed to ChooseRow.
  for (const cnc::ThreadRow& row : cnc::ThreadTable()) m_names->addItem(Q(row.Name));
  m_radius = new QLabel(this);
  m_radius->setObjectName(QStringLiteral("Radius"));
  m_depth = new QLabel(this);
  m_depth->setObjectName(QStringLiteral("Depth"));
  m_length = Text(QStringLiteral("Length"), 8, this);
  m_pitch = Text(QStringLiteral("Pitch"), 8, this);
  m_metric = new QCheckBox(QStringLiteral("Metric"), this);
  m_metric->setObjectName(QStringLiteral("Metric"));
  // The check state is set before the toggled handler is connected, so this does not run
  // SetMetric.
  m_metric->setChecked(m_wizard.Metric());

  auto* names = new QVBoxLayout;
  names->addWidget(new QLabel(QStringLiteral("Name"), this));
  names->addWidget(m_names);
  auto* values = new QFormLayout;
  values->addRow(QStringLiteral("Radius"), m_radius);
  values->addRow(QStringLiteral("Length of thread"), m_length);
  values->addRow(QStringLiteral("Pitch/Lead"), m_pitch);
  values->addRow(QStringLiteral("Height/Depth"), m_depth);
  values->addRow(m_metric);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
  auto* right = new QVBoxLayout;
  right->addLayout(values);
  right->addStretch();
  right->addWidget(buttons);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(names);
  layout->addLayout(right);

  connect(buttons, &QDialogButtonBox::accepted, this, &ThreadWizardDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &ThreadWizardDialog::reject);
  // A row of -1 (no current item) is ignored.
  connect(m_names, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row < 0) return;
    m_wizard.ChooseRow(row);
    ShowValues();
  });
  connect(m_pitch, &QLineEdit::editingFinished, this, &ThreadWizardDialog::LeavePitch);
  connect(m_length, &QLineEdit::editingFinished, this, &ThreadWizardDialog::LeaveLength);
  connect(m_metric, &QCheckBox::toggled, this, [this](bool on) {
    // The length is taken as typed before the unit switch, so SetMetric works on what is on
    // screen, and the result is shown again afterwards.
    m_wizard.LengthText = m_length->text().toStdString();
    m_wizard.SetMetric(on);
    m_length->setText(Q(m_wizard.LengthText));
    ShowValues();
  });

  // Selecting row 0 after connecting runs ChooseRow(0), so the fields open with the first thread's
  // values.
  m_names->setCurrentRow(0);
  ShowValues();
  // The size is fixed after the fields are filled, from the layout's preferred size.
  setFixedSize(sizeHint());
  CentreOnMainWindow(*this, parent);
}

void ThreadWizardDialog::ShowValues() {
  m_radius->setText(Q(m_wizard.RadiusText()));
  m_pitch->setText(Q(m_wizard.PitchText));
  // The pitch field is enabled or disabled by the wizard for the chosen row; accept reads this
  // state.
  m_pitch->setEnabled(m_wizard.PitchEnabled());
  m_depth->setText(Q(m_wizard.DepthText()));
}

void ThreadWizardDialog::LeavePitch() {
  m_wizard.PitchText = m_pitch->text().toStdString();
  m_wizard.LeavePitch();
  ShowValues();
}

void ThreadWizardDialog::LeaveLength() {
  m_wizard.LengthText = m_length->text().toStdString();
  m_wizard.LeaveLength();
  // Only the length field is rewritten; the other fields are not reloaded after a length change.
  m_length->setText(Q(m_wizard.LengthText));
}

void ThreadWizardDialog::accept() {
  // A text still being edited counts as left.
  if (m_pitch->isEnabled()) LeavePitch();
  // The length is copied as typed; LeaveLength does not run here.
  m_wizard.LengthText = m_length->text().toStdString();
  // Accept writes into the transfer area and the target window; QDialog::accept then makes exec
  // return Accepted, which is what makes the menu call changed.
  m_wizard.Accept(*m_area, *m_target);
  QDialog::accept();
}

// --- Block Size -----------------------------------------------------------------------

BlockSizeWindow::BlockSizeWindow(cnc::CncCurrentSettings& settings, QWidget* parent)
    : QDialog(parent), m_dialog(settings) {
  setObjectName(QStringLiteral("BlockSize"));
  setWindowTitle(QStringLiteral("Block Size"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  m_x = Text(QStringLiteral("XSize"), 6, this);
  m_y = Text(QStringLiteral("YSize"), 6, this);
  m_metric = new QCheckBox(QStringLiteral("Metric"), this);
  m_metric->setObjectName(QStringLiteral("Metric"));
  // Set before the toggled handler is connected, so SetMetric does not run at construction.
  m_metric->setChecked(m_dialog.Metric());
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setDefault(true);

  auto* form = new QFormLayout(this);
  form->addRow(QStringLiteral("X Size"), m_x);
  form->addRow(QStringLiteral("Y Size"), m_y);
  form->addRow(m_metric);
  form->addRow(ok);

  connect(ok, &QPushButton::clicked, this, &BlockSizeWindow::accept);
  connect(m_x, &QLineEdit::editingFinished, this, [this] {
    m_dialog.XText = m_x->text().toStdString();
    m_dialog.LeaveX();
    // The field shows the helper's text after LeaveX, not what was typed.
    m_x->setText(Q(m_dialog.XText));
  });
  connect(m_y, &QLineEdit::editingFinished, this, [this] {
    m_dialog.YText = m_y->text().toStdString();
    m_dialog.LeaveY();
    m_y->setText(Q(m_dialog.YText));
  });
  // Both fields are reloaded from the helper after the unit switch.
  connect(m_metric, &QCheckBox::toggled, this, [this](bool on) {
    m_dialog.SetMetric(on);
    ShowTexts();
  });
  ShowTexts();
  setFixedSize(sizeHint());
  CentreOnMainWindow(*this, parent);
}

void BlockSizeWindow::ShowTexts() {
  m_x->setText(Q(m_dialog.XText));
  m_y->setText(Q(m_dialog.YText));
}

void BlockSizeWindow::accept() {
  m_dialog.XText = m_x->text().toStdString();
  m_dialog.YText = m_y->text().toStdString();
  // The texts in the fields are copied first, so a field still being edited counts; ShowTexts then
  // shows the helper's final texts.
  m_dialog.Accept();
  ShowTexts();
  QDialog::accept();
}

// Escape answers as OK does: the dialog has no other button.
void BlockSizeWindow::reject() { accept(); }

void ShowBlockSizeDialog(cnc::CncCurrentSettings& settings, QWidget* parent) {
  // The dialog lives on the stack and exec blocks until it is closed; what it changes reaches
  // settings through Accept.
  BlockSizeWindow dialog(settings, parent);
  dialog.exec();
}

// --- SEGMENT WIZARD --------------------------------------------------------------------

SegmentWizardWindow::SegmentWizardWindow(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("SegmentWizard"));
  setWindowTitle(QStringLiteral("SEGMENT WIZARD"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

  auto* drawing = new QFrame(this);
  drawing->setFrameShape(QFrame::Box);
  drawing->setMinimumSize(240, 160);
  drawing->setAutoFillBackground(true);

  auto* points = new QGridLayout;
  points->addWidget(new QLabel(QStringLiteral("X"), this), 0, 1);
  points->addWidget(new QLabel(QStringLiteral("Z"), this), 0, 2);
  const QStringList rows = {QStringLiteral("Start"), QStringLiteral("End"), QStringLiteral("Centre")};
  for (int r = 0; r < rows.size(); ++r) {
    points->addWidget(new QLabel(rows[r], this), r + 1, 0);
    // Field names are the row label plus the axis, such as "StartX" or "CentreZ".
    points->addWidget(Text(rows[r] + QStringLiteral("X"), 8, this), r + 1, 1);
    points->addWidget(Text(rows[r] + QStringLiteral("Z"), 8, this), r + 1, 2);
  }

  auto* shapes = new QGroupBox(this);
  auto* shapeGrid = new QGridLayout(shapes);
  // Sixteen buttons in a 4 × 4 grid: i = 5 sits at row 1, column 1 and reads "6". Being
  // auto-exclusive within the group box, at most one is checked.
  for (int i = 0; i < 16; ++i) {
    auto* shape = new QToolButton(shapes);
    shape->setText(QString::number(i + 1));
    shape->setCheckable(true);
    shape->setAutoExclusive(true);
    shapeGrid->addWidget(shape, i / 4, i % 4);
  }

  auto* roughing = new QCheckBox(QStringLiteral("Generate Roughing, DoC"), this);
  auto* depth = new QComboBox(this);
  for (const char* d : {"0.10", "0.25", "0.50", "0.75", "1.00"}) depth->addItem(QString::fromLatin1(d));
  auto* incremental = new QCheckBox(QStringLiteral("Incremental Code"), this);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  connect(ok, &QPushButton::clicked, this, &SegmentWizardWindow::accept);
  connect(cancel, &QPushButton::clicked, this, &SegmentWizardWindow::reject);

  auto* options = new QHBoxLayout;
  options->addWidget(roughing);
  options->addWidget(depth);
  options->addWidget(incremental);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* right = new QVBoxLayout;
  right->addLayout(points);
  right->addWidget(shapes);
  auto* top = new QHBoxLayout;
  top->addWidget(drawing, 1);
  top->addLayout(right);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(options);
  layout->addLayout(buttons);
}

// --- Menu -----------------------------------------------------------------------------

QMenu* BuildCncWizardsMenu(cnc::CncProgramEditor& editor, const std::function<void()>& changed,
                           QWidget* parent) {
  auto* menu = new QMenu(QStringLiteral("Wi&zards"), parent);
  QAction* thread = menu->addAction(QStringLiteral("&Thread"));
  QAction* segment = menu->addAction(QStringLiteral("&Segment"));
  // Enabled for the mill, with nothing behind it.
  QAction* arcs = menu->addAction(QStringLiteral("&Arcs"));
  // Thread and Segment are for the lathe and Arcs for the mill; this runs once now and again each
  // time the menu opens.
  const auto follow = [&editor, thread, segment, arcs] {
    const bool lathe = editor.IsLathe();
    thread->setEnabled(lathe);
    segment->setEnabled(lathe);
    arcs->setEnabled(!lathe);
  };
  follow();
  QObject::connect(menu, &QMenu::aboutToShow, menu, follow);
  QObject::connect(thread, &QAction::triggered, menu, [&editor, changed, parent] {
    // The type is checked again because the shortcut-free item can still be triggered after the
    // editor changes type.
    if (!editor.IsLathe()) return;
    // The editor is also the window the wizard writes into; TransferArea is dereferenced without a
    // check.
    ThreadWizardDialog wizard(*editor.TransferArea(), editor, parent);
    // changed runs only when the wizard was accepted.
    if (wizard.exec() == QDialog::Accepted) changed();
  });
  QObject::connect(segment, &QAction::triggered, menu, [&editor, parent] {
    if (!editor.IsLathe()) return;
    // The window lives on the heap and is deleted when closed; open() shows it window-modal and
    // returns at once, unlike the blocking exec above.
    auto* window = new SegmentWizardWindow(parent);
    window->setAttribute(Qt::WA_DeleteOnClose);
    CentreOnMainWindow(*window, parent);
    window->open();
  });
  return menu;
}

}  // namespace teska::ui
