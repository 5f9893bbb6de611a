// File › "Compare with...": the differences listed under their sections, each
// with its change, place and both texts.
#include "ui/CompareDialog.h"

#include <QTreeWidget>
#include <QtTest>

using namespace teska;

class CompareDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void differencesStandUnderTheirSections();
};

void CompareDialogTest::differencesStandUnderTheirSections() {
  // Two of the three differences share the section "subroutine Main", so the list should show two
  // sections, with Main holding two children in input order.
  const std::vector<session::Difference> differences = {
      {"subroutine Main", "changed", "line 1", "REMARK one", "REMARK two"},
      {"subroutine Main", "added", "line 4", "", "SET FLAG 1"},
      {"robot CORVIN", "changed", "position HOME", "1 2 3", "1 2 4"},
  };
  // Only the file name of the path, other.tsk, shows in the title and in the header of column 3,
  // which holds the second texts.
  ui::CompareDialog dialog(differences, QStringLiteral("/tmp/other.tsk"));
  QCOMPARE(dialog.windowTitle(), QStringLiteral("Compare with other.tsk"));
  QTreeWidget* list = dialog.List();
  QCOMPARE(list->topLevelItemCount(), 2);
  QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("subroutine Main"));
  QCOMPARE(list->topLevelItem(0)->childCount(), 2);
  // Child 1 is the second Main difference: column 0 holds the change, column 1 the place and
  // column 3 the second text.
  QTreeWidgetItem* added = list->topLevelItem(0)->child(1);
  QCOMPARE(added->text(0), QStringLiteral("added"));
  QCOMPARE(added->text(3), QStringLiteral("SET FLAG 1"));
  QCOMPARE(list->topLevelItem(1)->child(0)->text(1), QStringLiteral("position HOME"));
  QCOMPARE(list->headerItem()->text(3), QStringLiteral("other.tsk"));
}

QTEST_MAIN(CompareDialogTest)
#include "CompareDialogTest.moc"
