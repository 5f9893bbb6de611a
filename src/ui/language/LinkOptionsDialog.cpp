#include "ui/language/LinkOptionsDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/Workcell.h"
#include "platform/QtText.h"

namespace teska::ui {

namespace {

// A text box that selects its whole text when it takes the focus.
class SelectingEdit : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;

 protected:
  void focusInEvent(QFocusEvent* event) override {
    QLineEdit::focusInEvent(event);
    QTimer::singleShot(0, this, &QLineEdit::selectAll);
  }
};

}  // namespace

LinkOptionsDialog::LinkOptionsDialog(core::LinkSettings& settings, QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_settings(settings) {
  setObjectName(QStringLiteral("LinkOptions"));
  setWindowTitle(QStringLiteral("Link Options"));
  m_topic = new SelectingEdit(platform::Q(settings.Topic), this);
  m_from = new QCheckBox(QStringLiteral("Status data from Teska"), this);
  m_fromItem = new SelectingEdit(platform::Q(settings.Items[0]), this);
  m_to = new QCheckBox(QStringLiteral("Status data to Teska"), this);
  m_toItem = new SelectingEdit(platform::Q(settings.Items[1]), this);
  m_from->setChecked(settings.Linked[0] == 1);
  m_to->setChecked(settings.Linked[1] == 1);
  auto* frame = new QGroupBox(QStringLiteral("Link Parameters:"), this);
  auto* grid = new QGridLayout(frame);
  grid->addWidget(new QLabel(QStringLiteral("Topic"), frame), 0, 0);
  grid->addWidget(m_topic, 0, 1);
  grid->addWidget(m_from, 1, 0);
  grid->addWidget(m_fromItem, 1, 1);
  grid->addWidget(m_to, 2, 0);
  grid->addWidget(m_toItem, 2, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &LinkOptionsDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &LinkOptionsDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(frame);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void LinkOptionsDialog::accept() {
  m_settings.Topic = m_topic->text().toStdString();
  m_settings.Items[0] = m_fromItem->text().toStdString();
  m_settings.Items[1] = m_toItem->text().toStdString();
  m_settings.Linked[0] = m_from->isChecked() ? 1 : 0;
  m_settings.Linked[1] = m_to->isChecked() ? 1 : 0;
  QDialog::accept();
}

}  // namespace teska::ui
