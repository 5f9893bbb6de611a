/*
 * Checks a standalone subroutine editor, which starts with one empty line, recomputes block depths
 * when its lines are set, and returns to one empty line and zero placement when unloaded. Also
 * checks that the registered factory gives each workcell slot a SubroutineEditor.
 */
#include "language/SubroutineEditor.h"

#include <gtest/gtest.h>

#include "core/Workcell.h"

using namespace teska;
using namespace teska::language;

TEST(SubroutineEditorTest, HoldsOneEmptyLineWhenNewAndAfterUnload) {
  SubroutineEditor editor;
  EXPECT_EQ(editor.Kind(), core::WindowKind::Subroutine);
  ASSERT_EQ(editor.LineCount(), 1);
  EXPECT_EQ(editor.Line(1), StatementLine{});
  EXPECT_EQ(editor.Line(1).Target, NoTarget);

  StatementLine ifLine;
  ifLine.Statement = StatementIndex(Stmt::IfFlag);
  ifLine.Field1 = "1";
  editor.Load();
  editor.SetLines({ifLine, StatementLine{}});
  editor.Placement = {1, 2, 3, 4};
  EXPECT_EQ(editor.LineCount(), 2);
  // The IF line opens a block, so the line after it gets depth 1.
  EXPECT_EQ(editor.Line(2).Indent, 1) << "setting lines recomputes the block depths";

  editor.Unload();
  EXPECT_EQ(editor.Lines(), std::vector<StatementLine>(1));
  EXPECT_EQ(editor.Placement, (std::array<std::int16_t, 4>{}));

  // An empty list still leaves one line.
  editor.SetLines({});
  EXPECT_EQ(editor.LineCount(), 1) << "an editor never holds no line at all";
}

TEST(SubroutineEditorTest, RegisteredFactoryGivesEveryWorkcellSlotAnEditor) {
  core::WindowFactory factory;
  RegisterWindows(factory);
  core::Workcell cell({}, factory);
  cell.ResizeSubroutines(3);
  for (const auto& window : cell.SubroutineWindows) {
    EXPECT_NE(dynamic_cast<SubroutineEditor*>(window.get()), nullptr);
  }
}
