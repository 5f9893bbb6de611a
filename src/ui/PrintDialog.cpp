/*
 * Builds the print dialog and carries out its three actions. The constructor lays out one ticked
 * check box per listing section, two to a row, with the four buttons in a row below them. Each
 * button handler disables all four buttons first. Print sends the ticked sections to the printer
 * under a heading made from the project file name and the current time. WP starts the word
 * processor and types the listing once another program has become active. Font replaces the print
 * font, which is reset from the cell's display font each time the dialog is shown.
 */
#include "ui/PrintDialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QPushButton>
#include <QThread>
#include <algorithm>

#include "core/Clock.h"
#include "core/Printer.h"
#include "core/Prompts.h"
#include "platform/QtText.h"
#include "ui/Dialogs.h"

namespace teska::ui {

using platform::Q;

namespace {

// The longest wait for another program to become active: ten seconds.
constexpr int kFocusWaitMs = 10000;

// Polls about every 50 ms while this application is still the active one, letting non-input events
// run so that its state can change. It returns true as soon as another program is active and false
// once kFocusWaitMs has passed. User input is left queued, so keys are not handled meanwhile.
bool WaitUntilAnotherProgramIsActive() {
  QElapsedTimer waited;
  waited.start();
  while (QGuiApplication::applicationState() == Qt::ApplicationActive) {
    if (waited.elapsed() > kFocusWaitMs) return false;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
    QThread::msleep(50);
  }
  return true;
}

// Clears the hourglass whichever way the step ends.
class BusyPointer {
 public:
  explicit BusyPointer(core::Prompts& prompts) : m_prompts(prompts) { m_prompts.SetBusy(true); }
  ~BusyPointer() { m_prompts.SetBusy(false); }
  // Not copyable, because each copy's destructor would clear the busy state again.
  BusyPointer(const BusyPointer&) = delete;
  BusyPointer& operator=(const BusyPointer&) = delete;

 private:
  core::Prompts& m_prompts;
};

}  // namespace

// The sections are read from the cell once, here. m_boxes[i] always belongs to m_sections[i], and
// TickedSections relies on that pairing.
PrintDialog::PrintDialog(PrintDialogServices services, QWidget* parent)
    : QDialog(parent), m_services(services), m_sections(session::ListingSections(services.Cell)) {
  setObjectName(QStringLiteral("PrintDialog"));
  setWindowTitle(QStringLiteral("PRINT"));
  // A fixed border without a control box.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setModal(true);
  // Both hooks are public and may be replaced before the dialog runs. The handlers skip an empty
  // hook.
  ChooseFont = [this](const core::FontSettings& start) { return AskPrinterFont(start, this); };
  WaitForOtherProgram = WaitUntilAnotherProgramIsActive;

  // Four button columns; a box spans two, so the left boxes line up with
  // "&Print" and the right ones with "&Font". Rows go down one box at a time.
  auto* grid = new QGridLayout(this);
  grid->setSizeConstraint(QLayout::SetFixedSize);
  for (std::size_t i = 0; i < m_sections.size(); ++i) {
    auto* box = new QCheckBox(Q(m_sections[i].Caption), this);
    box->setChecked(true);
    // For example, i = 3 goes to row 1, column 2, spanning columns 2 and 3.
    const int row = static_cast<int>(i / 2);
    const int column = static_cast<int>(i % 2) * 2;
    grid->addWidget(box, row, column, 1, 2);
    m_boxes.push_back(box);
  }
  // With 5 sections, the boxes fill rows 0..2 and buttonRow = (5+1)/2+1 = 4, so row 3 is a gap one
  // box high. With no sections, buttonRow is 1 and row 0 has no height.
  const int buttonRow = static_cast<int>((m_sections.size() + 1) / 2) + 1;
  grid->setRowMinimumHeight(buttonRow - 1, m_boxes.empty() ? 0 : m_boxes.front()->sizeHint().height());
  m_print = new QPushButton(QStringLiteral("&Print"), this);
  m_cancel = new QPushButton(QStringLiteral("&Cancel"), this);
  m_font = new QPushButton(QStringLiteral("&Font"), this);
  m_wp = new QPushButton(QStringLiteral("&WP"), this);
  int column = 0;
  for (QPushButton* button : {m_print, m_cancel, m_font, m_wp}) {
    // Auto-default is off, so that only Print, made the default below, answers Enter.
    button->setAutoDefault(false);
    grid->addWidget(button, buttonRow, column++);
  }
  m_print->setDefault(true);
  connect(m_print, &QPushButton::clicked, this, &PrintDialog::PrintClicked);
  connect(m_cancel, &QPushButton::clicked, this, [this] {
    SetButtonsEnabled(false);
    reject();
  });
  connect(m_font, &QPushButton::clicked, this, &PrintDialog::FontClicked);
  connect(m_wp, &QPushButton::clicked, this, &PrintDialog::WpClicked);
}

void PrintDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (QWidget* main = parentWidget()) CentreDialog(*this, *main);
  // The busy pointer is cleared when the dialog appears. Any earlier Font choice is dropped
  // because the print font is taken afresh from the cell.
  m_services.Prompts.SetBusy(false);
  m_printFont = m_services.Cell.Font;
}

void PrintDialog::SetButtonsEnabled(bool on) {
  for (QPushButton* button : {m_print, m_cancel, m_font, m_wp}) button->setEnabled(on);
}

std::vector<session::ListingSection> PrintDialog::TickedSections() const {
  std::vector<session::ListingSection> sections = m_sections;
  for (std::size_t i = 0; i < sections.size(); ++i) sections[i].Ticked = m_boxes[i]->isChecked();
  return sections;
}

void PrintDialog::PrintClicked() {
  SetButtonsEnabled(false);
  {
    // The busy scope closes before accept(), so the hourglass is already cleared when the dialog
    // closes.
    BusyPointer busy(m_services.Prompts);
    m_services.Printer.SetFont(m_printFont);
    const std::string heading =
        session::ListingHeading(m_services.Cell.ProjectFileName, session::ListingTimeNow(m_services.Clock));
    session::PrintListing(m_services.Printer, m_services.Cell.PrinterIndent, heading, TickedSections());
  }
  accept();
}

void PrintDialog::FontClicked() {
  SetButtonsEnabled(false);
  if (ChooseFont) {
    // A cancelled font dialog returns nullopt and leaves the font unchanged. Either way the
    // buttons come back and the dialog stays open.
    if (const std::optional<core::FontSettings> chosen = ChooseFont(m_printFont)) m_printFont = *chosen;
  }
  SetButtonsEnabled(true);
}

void PrintDialog::WpClicked() {
  SetButtonsEnabled(false);
  // If the word processor does not start, the buttons are enabled again and the dialog stays open.
  if (!session::StartWordProcessor(m_services.Ini, m_services.Prompts, m_services.Launcher)) {
    SetButtonsEnabled(true);
    return;
  }
  {
    BusyPointer busy(m_services.Prompts);
    // An empty hook types at once. A false answer types nothing, but the dialog still closes.
    if (WaitForOtherProgram && !WaitForOtherProgram()) {
      m_services.Prompts.Message("The word processor did not take the keyboard: nothing was typed");
    } else {
      session::TypeListing(TickedSections());
    }
  }
  accept();
}

// Bold and Italic count as set when nonzero and are returned as -1 or 0. A start size of 0 or less
// keeps the face's default size. Other sizes are clamped to 1..20, so 24 becomes 20.
std::optional<core::FontSettings> AskPrinterFont(const core::FontSettings& start, QWidget* parent) {
  QFont font(Q(start.Face));
  if (start.Size > 0) font.setPointSizeF(std::clamp(static_cast<double>(start.Size), 1.0, 20.0));
  font.setBold(start.Bold != 0);
  font.setItalic(start.Italic != 0);
  bool ok = false;
  const QFont chosen =
      QFontDialog::getFont(&ok, font, parent, QStringLiteral("Printer Font"), QFontDialog::ScalableFonts);
  if (!ok) return std::nullopt;
  core::FontSettings result;
  result.Face = chosen.family().toStdString();
  result.Bold = chosen.bold() ? -1 : 0;
  result.Italic = chosen.italic() ? -1 : 0;
  result.Size = static_cast<float>(std::clamp(chosen.pointSizeF(), 1.0, 20.0));
  return result;
}

}  // namespace teska::ui
