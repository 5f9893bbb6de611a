/*
 * Two modal dialogs for the graphics robot. ArmColoursDialog edits in place an ArmColours held by
 * reference: each colour pick or Default writes straight into the caller's colours and calls the
 * redraw callback, while a copy taken at construction is written back on reject.
 * GraphicsSetupDialog shows X1, X2, Y1, Y2 and Distort for two views. On Try it reads, truncates
 * and clamps each field, writes the value back into the box, and hands each view's settings to the
 * tryView callback. OK only closes.
 */
#include "ui/robots/ArmColoursDialog.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/Numbers.h"
#include "platform/QtText.h"
#include "ui/Dialogs.h"

namespace teska::ui {

using platform::Q;

// --- Colours ---------------------------------------------------------------------

ArmColoursDialog::ArmColoursDialog(const std::string& deviceName, robots::ArmGeometry model,
                                   robots::ArmColours& colours, std::function<void()> redraw, QWidget* parent)
    : QDialog(parent),
      m_colours(colours),
      m_held(colours),
      m_elements(robots::ColourElements(model)),
      m_redraw(std::move(redraw)) {
  setObjectName(QStringLiteral("ArmColours"));
  setWindowTitle(Q(deviceName) + QStringLiteral(" Colours"));
  setModal(true);
  // ChooseColour is a public member and can be replaced after construction; PickColour calls
  // whatever it holds at that moment.
  ChooseColour = [this](const QColor& initial) { return QColorDialog::getColor(initial, this); };

  m_list = new QListWidget(this);
  // List rows follow m_elements; a row's colour slot is the element's Index, not the row number.
  for (const robots::ColourElement& e : m_elements) m_list->addItem(Q(std::string(e.Name)));
  m_sample = new QLabel(this);
  m_sample->setObjectName(QStringLiteral("Sample"));
  m_sample->setFixedSize(64, 64);
  m_sample->setFrameShape(QFrame::Box);
  m_sample->setAutoFillBackground(true);
  auto* top = new QHBoxLayout;
  top->addWidget(m_list);
  top->addWidget(m_sample, 0, Qt::AlignTop);

  auto* ok = new QPushButton(QStringLiteral("Ok"), this);
  auto* colour = new QPushButton(QStringLiteral("C&olour"), this);
  auto* reset = new QPushButton(QStringLiteral("&Default"), this);
  auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
  ok->setDefault(true);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {ok, colour, reset, cancel}) buttons->addWidget(b);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(buttons);

  connect(m_list, &QListWidget::currentRowChanged, this, [this](int) { ShowSample(); });
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(colour, &QPushButton::clicked, this, &ArmColoursDialog::PickColour);
  connect(reset, &QPushButton::clicked, this, &ArmColoursDialog::Default);
  connect(cancel, &QPushButton::clicked, this, &ArmColoursDialog::reject);
  m_list->setCurrentRow(0);
  ShowSample();
  // The dialog is centred over the parent's top-level window only when a parent is given.
  if (parent) CentreDialog(*this, *parent->window());
}

int ArmColoursDialog::SelectedIndex() const {
  // No selection (row -1) counts as row 0, and a row past the end is cut down to the last element.
  const int row = std::max(0, m_list->currentRow());
  return m_elements[static_cast<std::size_t>(std::min<int>(row, static_cast<int>(m_elements.size()) - 1))]
      .Index;
}

void ArmColoursDialog::ShowSample() {
  QPalette pal = m_sample->palette();
  // Colours are stored as 32-bit BGR values and converted to a QColor for the sample's background.
  pal.setColor(
      QPalette::Window,
      ColourFromBgr(static_cast<std::int32_t>(m_colours[static_cast<std::size_t>(SelectedIndex())])));
  m_sample->setPalette(pal);
}

void ArmColoursDialog::PickColour() {
  const auto index = static_cast<std::size_t>(SelectedIndex());
  const QColor chosen = ChooseColour(ColourFromBgr(static_cast<std::int32_t>(m_colours[index])));
  if (!chosen.isValid()) return;  // cancelled: the colour stays
  // The pick goes into the caller's colours at once, and the redraw shows it before OK is pressed.
  m_colours[index] = static_cast<std::uint32_t>(BgrFromColour(chosen));
  ShowSample();
  if (m_redraw) m_redraw();
}

void ArmColoursDialog::Default() {
  // This resets every part's colour, not just the selected one; it stays unless the dialog is
  // cancelled.
  m_colours = robots::DefaultArmColours();
  ShowSample();
  if (m_redraw) m_redraw();
}

void ArmColoursDialog::reject() {
  // Writes back the colours held at construction, undoing every pick and Default, then redraws
  // before closing.
  m_colours = m_held;
  if (m_redraw) m_redraw();
  QDialog::reject();
}

// --- Graphics Setup ---------------------------------------------------------------

GraphicsSetupDialog::GraphicsSetupDialog(const robots::ArmViews& views,
                                         std::function<void(int, const robots::ViewSettings&)> tryView,
                                         QWidget* parent)
    : QDialog(parent), m_try(std::move(tryView)) {
  setObjectName(QStringLiteral("GraphicsSetup"));
  setWindowTitle(QStringLiteral("Graphics Setup"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* groups = new QHBoxLayout;
  const std::array<QString, 2> titles = {QStringLiteral("Elevation"), QStringLiteral("Plan")};
  const std::array<QString, 4> labels = {QStringLiteral("X1"), QStringLiteral("X2"), QStringLiteral("Y1"),
                                         QStringLiteral("Y2")};
  // v is 0 for Elevation and 1 for Plan, matching the order of views and titles.
  for (int v = 0; v < 2; ++v) {
    const auto sv = static_cast<std::size_t>(v);
    const robots::ViewSettings& s = views[sv];
    const std::array<int, 4> values = {s.X1, s.X2, s.Y1, s.Y2};
    auto* box = new QGroupBox(titles[sv], this);
    auto* grid = new QGridLayout(box);
    for (int i = 0; i < 4; ++i) {
      auto* edit = new QLineEdit(QString::number(values[static_cast<std::size_t>(i)]), box);
      // Object names join the label and the view number, for example "Y2_1" for Plan's Y2.
      edit->setObjectName(labels[static_cast<std::size_t>(i)] + QLatin1Char('_') + QString::number(v));
      grid->addWidget(new QLabel(labels[static_cast<std::size_t>(i)], box), i, 0);
      grid->addWidget(edit, i, 1);
      m_fields[sv][static_cast<std::size_t>(i)] = edit;
    }
    m_distort[sv] = new QCheckBox(QStringLiteral("Distort"), box);
    // Any non-zero Distort ticks the box; Try writes back -1 for ticked and 0 otherwise.
    m_distort[sv]->setChecked(s.Distort != 0);
    grid->addWidget(m_distort[sv], 4, 0, 1, 2);
    groups->addWidget(box);
  }
  layout->addLayout(groups);
  auto* tryButton = new QPushButton(QStringLiteral("Try"), this);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(tryButton);
  buttons->addWidget(ok);
  layout->addLayout(buttons);
  connect(tryButton, &QPushButton::clicked, this, &GraphicsSetupDialog::Try);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  if (parent) CentreDialog(*this, *parent->window());
}

void GraphicsSetupDialog::Try() {
  for (int v = 0; v < 2; ++v) {
    const auto sv = static_cast<std::size_t>(v);
    std::array<int, 4> values{};
    for (std::size_t i = 0; i < 4; ++i) {
      const double typed = core::Val(m_fields[sv][i]->text().toStdString());
      // At most 32000; far below zero is kept within what a setting holds.
      values[i] = static_cast<int>(std::clamp(std::trunc(typed), -2.0e9, double{robots::kMaxViewValue}));
      // The box shows the value actually used, so the user sees any truncation or clamping.
      m_fields[sv][i]->setText(QString::number(values[i]));
    }
    const robots::ViewSettings s{values[0], values[1], values[2], values[3],
                                 m_distort[sv]->isChecked() ? -1 : 0};
    // Called once per view, Elevation first; without a callback the fields are still tidied but
    // nothing is handed on.
    if (m_try) m_try(v, s);
  }
}

}  // namespace teska::ui
