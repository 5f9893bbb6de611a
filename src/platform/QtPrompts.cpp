/*
 * Implements the domain's prompts with Qt dialogs, each run modally over the parent widget, and
 * turns their results back into domain answers. Domain texts pass through DisplayText, and file
 * filters through QtFilter, before Qt sees them. The error window hands its help topic to the
 * handler set with SetHelpHandler. SetBusy keeps a depth count so that nested busy periods share
 * one wait cursor.
 */
#include "platform/QtPrompts.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "platform/QtText.h"

namespace teska::platform {

QString QtPrompts::DisplayText(std::string_view text) {
  QString t = Q(text);
  // CRLF is replaced first so each pair becomes one newline rather than two; any lone CR is
  // replaced after that.
  t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return t;
}

QString QtPrompts::QtFilter(std::string_view filter) {
  const QStringList parts = Q(filter).split(QLatin1Char('|'));
  QStringList out;
  // Parts come in name/pattern pairs, and a trailing name without patterns is dropped. For
  // example, Text|*.txt;*.log gives Text (*.txt *.log), because a name without a parenthesis gets
  // its space-separated patterns appended.
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    QString name = parts[i];
    if (!name.contains(QLatin1Char('('))) name += QStringLiteral(" (") + patterns + QLatin1Char(')');
    out << name;
  }
  return out.join(QStringLiteral(";;"));
}

core::Answer QtPrompts::MessageBox(std::string_view text, std::string_view title, core::MsgButtons buttons,
                                   core::MsgIcon icon) {
  QMessageBox box(m_parent);
  box.setWindowTitle(Q(title));
  box.setText(DisplayText(text));
  switch (icon) {
    case core::MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case core::MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case core::MsgIcon::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case core::MsgIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    case core::MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
  }
  switch (buttons) {
    case core::MsgButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case core::MsgButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case core::MsgButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case core::MsgButtons::YesNoCancel:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      break;
    case core::MsgButtons::RetryCancel:
      box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
      break;
  }
  // Any result not listed here, Cancel included, is returned as Cancel.
  switch (box.exec()) {
    case QMessageBox::Ok: return core::Answer::Ok;
    case QMessageBox::Yes: return core::Answer::Yes;
    case QMessageBox::No: return core::Answer::No;
    case QMessageBox::Retry: return core::Answer::Retry;
    default: return core::Answer::Cancel;
  }
}

std::optional<std::string> QtPrompts::InputBox(std::string_view prompt, std::string_view title,
                                               std::string_view def) {
  bool ok = false;
  const QString text =
      QInputDialog::getText(m_parent, Q(title), DisplayText(prompt), QLineEdit::Normal, Q(def), &ok);
  // Cancel gives nullopt; an accepted empty text gives an empty string.
  if (!ok) return std::nullopt;
  return text.toStdString();
}

std::optional<std::string> QtPrompts::OpenFile(const core::FileDialogRequest& r) {
  QFileDialog dialog(m_parent, Q(r.Title), Q(r.InitialDir), QtFilter(r.Filter));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  if (!r.DefaultExt.empty()) dialog.setDefaultSuffix(Q(r.DefaultExt));
  if (!r.FileName.empty()) dialog.selectFile(Q(r.FileName));
  // Returns one existing file, or nullopt when the dialog is cancelled or nothing is selected.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first().toStdString();
}

std::optional<std::string> QtPrompts::SaveFile(const core::FileDialogRequest& r) {
  QFileDialog dialog(m_parent, Q(r.Title), Q(r.InitialDir), QtFilter(r.Filter));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // Qt adds the default suffix only to a typed name that has no suffix of its own.
  if (!r.DefaultExt.empty()) dialog.setDefaultSuffix(Q(r.DefaultExt));
  if (!r.FileName.empty()) dialog.selectFile(Q(r.FileName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first().toStdString();
}

void QtPrompts::ErrorWindow(std::string_view text, int helpTopic) {
  QDialog dialog(m_parent);
  dialog.setWindowTitle(QStringLiteral("Teska Error"));
  auto* layout = new QVBoxLayout(&dialog);
  auto* label = new QLabel(DisplayText(text), &dialog);
  label->setWordWrap(true);
  layout->addWidget(label);
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton(QStringLiteral("&OK"), &dialog);
  auto* help = new QPushButton(QStringLiteral("&HELP"), &dialog);
  ok->setDefault(true);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(help);
  layout->addLayout(buttons);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  // Help opens while this dialog stays open. With no handler set, both HELP and F1 do nothing.
  auto openHelp = [this, helpTopic] {
    if (m_help) m_help(helpTopic);
  };
  QObject::connect(help, &QPushButton::clicked, &dialog, openHelp);
  // The window's own help topic is the statement's, so F1 opens it too.
  auto* f1 = new QShortcut(QKeySequence::HelpContents, &dialog);
  QObject::connect(f1, &QShortcut::activated, &dialog, openHelp);
  // Returns only after OK, Escape or closing the window; the result is not used.
  dialog.exec();
}

void QtPrompts::SetBusy(bool busy) {
  if (busy) {
    // Only the first of nested busy calls sets the cursor, and only the matching last idle call
    // clears it. For example, busy, busy, idle keeps the wait cursor until a second idle call.
    if (m_busyDepth++ == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
  } else if (m_busyDepth > 0 && --m_busyDepth == 0) {
    QApplication::restoreOverrideCursor();
  }
}

}  // namespace teska::platform
