#include "ui/CompareDialog.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/QtText.h"

namespace teska::ui {

using platform::Q;

CompareDialog::CompareDialog(const std::vector<session::Difference>& differences, const QString& otherFile,
                             QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("Compare"));
  const QString other = QFileInfo(otherFile).fileName();
  setWindowTitle(QStringLiteral("Compare with ") + other);
  m_list = new QTreeWidget(this);
  m_list->setHeaderLabels(
      {QStringLiteral("Change"), QStringLiteral("Where"), QStringLiteral("This project"), other});
  m_list->setRootIsDecorated(true);
  m_list->setAlternatingRowColors(true);
  QTreeWidgetItem* section = nullptr;
  for (const session::Difference& d : differences) {
    if (section == nullptr || section->text(0) != Q(d.Section)) {
      section = new QTreeWidgetItem(m_list, {Q(d.Section)});
      section->setFirstColumnSpanned(true);
      section->setExpanded(true);
    }
    auto* item = new QTreeWidgetItem(section, {Q(d.Kind), Q(d.Where), Q(d.A), Q(d.B)});
    const QColor tint = d.Kind == "added"     ? QColor(220, 245, 220)
                        : d.Kind == "removed" ? QColor(250, 220, 220)
                                              : QColor(250, 245, 210);
    for (int c = 0; c < 4; ++c) item->setBackground(c, tint);
  }
  m_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_list);
  layout->addWidget(buttons);
  resize(760, 420);
}

}  // namespace teska::ui
