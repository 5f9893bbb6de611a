/*
 * Holds the small modal dialogs of the shared menus and the helpers they use. CentreDialog first
 * sizes a dialog to its content, then asks core::CentreRect where to put it inside the main
 * window. ColourFromBgr and BgrFromColour convert between Qt colours and integers that keep red in
 * the low byte. ColoursDialog reads and writes its editor's slots through them. That dialog only
 * forwards selection, colour choice, default and cancel to the ColoursEditor, and it repaints its
 * swatch after each change. AskYesNo returns its answer as text, "True" or "False".
 */
#include "ui/Dialogs.h"

#include <QColorDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Settings.h"
#include "platform/QtText.h"
#include "platform/SystemInfo.h"

namespace teska::ui {

using platform::Q;

namespace {

// A dialog without a control box: a title bar and nothing to close it with.
constexpr Qt::WindowFlags kNoControlBox = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;

}  // namespace

void CentreDialog(QWidget& dialog, const QWidget& mainWindow) {
  // Sizing first makes the width and height used below the laid-out size rather than a default.
  dialog.adjustSize();
  // For a top-level window, geometry() is the area inside the frame, in screen coordinates.
  const QRect inner = mainWindow.geometry();
  const core::PixelRect r = core::CentreRect(inner.left(), inner.top(), inner.width(), inner.height(),
                                             dialog.width(), dialog.height());
  dialog.move(r.X, r.Y);
}

// Red comes from the low byte, green from the next byte and blue from the third. Example: 0x0000FF
// gives pure red and 0xFF0000 gives pure blue. Bits above the third byte are ignored.
QColor ColourFromBgr(std::int32_t v) { return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); }

// The inverse of ColourFromBgr. The alpha channel is dropped, so the result always fits in three
// bytes.
std::int32_t BgrFromColour(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

ColoursDialog::ColoursDialog(core::ColoursEditor& editor, QWidget* parent)
    : QDialog(parent, kNoControlBox), m_editor(editor) {
  setObjectName(QStringLiteral("Colours"));
  setWindowTitle(QStringLiteral("Colours"));
  setModal(true);
  auto* frame = new QGroupBox(QStringLiteral("Screen Element:"), this);
  auto* frameLayout = new QHBoxLayout(frame);
  m_list = new QListWidget(frame);
  // List rows follow the order of the editor's elements, so a row index can be passed straight to
  // Select.
  for (const core::ColourElement& e : m_editor.Elements()) m_list->addItem(Q(e.Name));
  m_swatch = new QLabel(frame);
  m_swatch->setFixedSize(64, 64);
  m_swatch->setFrameShape(QFrame::Box);
  m_swatch->setAutoFillBackground(true);
  frameLayout->addWidget(m_list);
  frameLayout->addWidget(m_swatch, 0, Qt::AlignTop);

  auto* ok = new QPushButton(QStringLiteral("Ok"), this);
  auto* colour = new QPushButton(QStringLiteral("C&olour"), this);
  auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
  auto* reset = new QPushButton(QStringLiteral("&Default"), this);
  ok->setDefault(true);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {ok, colour, cancel, reset}) buttons->addWidget(b);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(frame);
  layout->addLayout(buttons);

  // The editor selects the row first, so the swatch shows the newly selected slot's colour.
  connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
    m_editor.Select(row);
    ShowSwatch();
  });
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(colour, &QPushButton::clicked, this, &ColoursDialog::PickColour);
  // Cancel goes to the overridden reject, which restores the colours in the editor.
  connect(cancel, &QPushButton::clicked, this, &ColoursDialog::reject);
  // Default resets the selected slot through the editor, and the swatch follows.
  connect(reset, &QPushButton::clicked, this, [this] {
    m_editor.Default();
    ShowSwatch();
  });
  // A new list has no current row, so choosing row 0 emits currentRowChanged and selects the first
  // element. The explicit ShowSwatch also paints the swatch when the list is empty.
  m_list->setCurrentRow(0);
  ShowSwatch();
  // The dialog is centred on the parent's top-level window, not on the parent widget itself.
  if (parent) CentreDialog(*this, *parent->window());
}

void ColoursDialog::ShowSwatch() {
  // The label fills its background, so the Window role of its palette is the colour that shows.
  QPalette pal = m_swatch->palette();
  pal.setColor(QPalette::Window, ColourFromBgr(m_editor.SelectedColour()));
  m_swatch->setPalette(pal);
}

void ColoursDialog::PickColour() {
  // The colour dialog opens on the selected slot's current colour.
  const QColor chosen = QColorDialog::getColor(ColourFromBgr(m_editor.SelectedColour()), this);
  if (!chosen.isValid()) return;  // cancelled: nothing changes
  m_editor.ChooseColour(BgrFromColour(chosen));
  ShowSwatch();
}

void ColoursDialog::reject() {
  // The editor restores its colours before the dialog closes.
  m_editor.Cancel();
  QDialog::reject();
}

std::string AskYesNo(QWidget* mainWindow, std::string_view text) {
  // The dialog lives on the stack; the label, buttons and layouts are its children and go with it.
  QDialog dialog(mainWindow, kNoControlBox);
  dialog.setObjectName(QStringLiteral("Question"));
  dialog.setWindowTitle(QStringLiteral("TESKA"));
  auto* label = new QLabel(Q(text), &dialog);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  auto* yes = new QPushButton(QStringLiteral("&YES"), &dialog);
  auto* no = new QPushButton(QStringLiteral("&NO"), &dialog);
  yes->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(yes);
  buttons->addWidget(no);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(label);
  layout->addLayout(buttons);
  QObject::connect(yes, &QPushButton::clicked, &dialog, &QDialog::accept);
  // The dialog has no close box, so the only answers are YES and NO or Escape.
  QObject::connect(no, &QPushButton::clicked, &dialog, &QDialog::reject);  // Escape answers No too
  if (mainWindow) CentreDialog(dialog, *mainWindow);
  // Only YES accepts; NO and Escape both give "False".
  return dialog.exec() == QDialog::Accepted ? "True" : "False";
}

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("About"));
  setWindowTitle(QStringLiteral("About TESKA 4"));
  setModal(true);
  auto* title = new QLabel(QStringLiteral("TESKA 4  Robot control language"), this);
  QFont big = title->font();
  // The title is half again the default point size, in bold.
  big.setPointSizeF(big.pointSizeF() * 1.5);
  big.setBold(true);
  title->setFont(big);
  auto* description = new QLabel(
      QStringLiteral("Language for the control of robots, CNC machinery, conveyors, gauges and sensors"),
      this);
  description->setWordWrap(true);
  auto* version = new QLabel(QStringLiteral("Version  0.003"), this);
  auto* warning = new QLabel(
      QStringLiteral(
          "Warning: this program is unfinished. Parts of it are still being written; save your work often."),
      this);
  warning->setWordWrap(true);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  auto* info = new QPushButton(QStringLiteral("&System Info..."), this);
  ok->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(info);
  auto* layout = new QVBoxLayout(this);
  for (QWidget* w : {static_cast<QWidget*>(title), static_cast<QWidget*>(description),
                     static_cast<QWidget*>(version), static_cast<QWidget*>(warning)}) {
    layout->addWidget(w);
  }
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  // "&System Info..." starts the platform's system information with this dialog as its parent.
  connect(info, &QPushButton::clicked, this, [this] { platform::StartSystemInfo(this); });
  // The width is fixed at 420 pixels and the height is taken from the layout's size hint.
  resize(420, sizeHint().height());
  if (parent) CentreDialog(*this, *parent->window());
}

}  // namespace teska::ui
