#include "ui/MenuCommands.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QMdiArea>
#include <QPageSetupDialog>
#include <QPrinter>
#include <algorithm>
#include <cstdlib>
#include <exception>

#include "cell/ProjectFiles.h"
#include "cnc/CncProgramEditor.h"
#include "cnc/LatheSimulation.h"
#include "core/AboutDevices.h"
#include "core/DeviceKinds.h"
#include "core/WindowMenus.h"
#include "core/Workcell.h"
#include "import/Recognition.h"
#include "platform/HelpBrowser.h"
#include "platform/QtText.h"
#include "session/CncImport.h"
#include "session/DomainWindows.h"
#include "session/Listing.h"
#include "session/ProjectDiff.h"
#include "session/Session.h"
#include "session/TraceLog.h"
#include "ui/CompareDialog.h"
#include "ui/Dialogs.h"
#include "ui/MainWindow.h"
#include "ui/MdiChild.h"
#include "ui/PrintDialog.h"
#include "ui/cnc/ImportDialog.h"

namespace teska::ui {

int MenuCommands::ActiveDeviceEntry() const {
  MdiChild* child = m_main.ActiveChild();
  return child ? core::DeviceEntryOfWindow(m_main.Cell(), child->Model()) : -1;
}

// --- File ----------------------------------------------------------------------

void MenuCommands::FileMenu(int index) {
  switch (index) {
    case core::menu::kNewProject: m_main.NewProject(); break;
    case core::menu::kOpenProject: m_main.OpenProject("", false); break;
    case core::menu::kSaveProject: m_main.SaveProject(false); break;
    case core::menu::kSaveProjectAs: m_main.SaveProject(true); break;
    case core::menu::kLoadWindow: m_main.LoadWindowFile(); break;
    case core::menu::kSaveWindow: m_main.SaveWindowFile(false); break;
    case core::menu::kSaveWindowAs: m_main.SaveWindowFile(true); break;
    case core::menu::kPrinterSetup: PrinterSetup(); break;
    case core::menu::kColour: ShowColoursDialog(); break;
    case core::menu::kFont: ChooseFont(); break;
    case core::menu::kExit: m_main.close(); break;
    case core::menu::kExport: ExportActiveProgram(); break;
    case core::menu::kImport: ImportIntoActiveProgram(); break;
    case core::menu::kPrint: PrintActiveWindow(); break;
    case core::menu::kCompare: CompareWithFile(); break;
    // The other windows print by their own commands; the ports control
    // panel of item 14 has no counterpart here.
    default: break;
  }
}

void MenuCommands::CompareWithFile() {
  core::Prompts& prompts = m_main.Prompts();
  const auto path =
      prompts.OpenFile({"Compare with", "TESKA|*.tsk|Quarn Mill|*.ncm|Quarn Lathe|*.ncl", "tsk", {}, {}});
  if (!path || path->empty()) return;
  core::Workcell other({.prompts = &prompts}, session::DomainWindowFactory());
  if (!cell::ProjectFiles(other).ReadFile(*path)) return;  // the reader said why
  const std::vector<session::Difference> differences = session::Differences(m_main.Cell(), other);
  if (differences.empty()) {
    prompts.Message("The project and " + *path + " are the same.", "Compare");
    return;
  }
  // A CNC program that differs: its tool path in the other file drawn over
  // this one's graphical execution.
  ShowComparedToolPaths(m_main, other, differences);
  CompareDialog dialog(differences, platform::Q(*path), &m_main);
  dialog.exec();
}

void MenuCommands::ExportActiveProgram() {
  MdiChild* child = m_main.ActiveChild();
  auto* program = child ? dynamic_cast<cnc::CncProgramEditor*>(&child->Model()) : nullptr;
  if (!program) return;
  try {
    program->ExportToFile(m_main.Prompts());
  } catch (const std::exception& e) {
    // The file that was there is left as it was.
    m_main.Prompts().Message(e.what(), "Export", core::MsgIcon::Critical);
  }
}

void MenuCommands::ImportIntoActiveProgram() {
  using platform::Q;
  MdiChild* child = m_main.ActiveChild();
  auto* program = child ? dynamic_cast<cnc::CncProgramEditor*>(&child->Model()) : nullptr;
  if (!program) return;
  core::Workcell& cell = m_main.Cell();
  const int entry = core::DeviceEntryOfWindow(cell, *program);
  if (entry < 0) return;
  const core::DeviceEntry& device = cell.Devices[static_cast<std::size_t>(entry)];
  const bool lathe = program->IsLathe();
  // The file kinds of each machine; the one chosen breaks a tie between
  // formats whose signatures a file holds both of.
  const QStringList filters = lathe
                                  ? QStringList{QStringLiteral("DXF (*.dxf *.DXF)"),
                                                QStringLiteral("HPGL (*.prt *.prn *.plt *.PRT *.PRN *.PLT)"),
                                                QStringLiteral("ASCII (*.txt *.lst *.TXT *.LST)")}
                                  : QStringList{QStringLiteral("HPGL (*.prt *.prn *.plt *.PRT *.PRN *.PLT)"),
                                                QStringLiteral("NC Drill (*.0?? *.drl *.ht? *.DRL *.HT?)"),
                                                QStringLiteral("DXF (*.dxf *.DXF)"),
                                                QStringLiteral("ASCII (*.txt *.lst *.TXT *.LST)"),
                                                QStringLiteral("GERBER (*.G?? *.g?\?)")};
  // The filter of the last file's kind: mill PRT, PRN, PLT HPGL, DXF, TXT or
  // LST ASCII, G10 Gerber, anything else NC Drill; lathe HPGL, ASCII or DXF.
  const QString last = QFileInfo(m_lastImport).suffix().toUpper();
  QString chosen;
  if (last == QStringLiteral("PRT") || last == QStringLiteral("PRN") || last == QStringLiteral("PLT")) {
    chosen = filters[lathe ? 1 : 0];
  } else if (last == QStringLiteral("TXT") || last == QStringLiteral("LST")) {
    chosen = filters[lathe ? 2 : 3];
  } else if (lathe || last == QStringLiteral("DXF")) {
    chosen = filters[lathe ? 0 : 2];
  } else {
    chosen = filters[last == QStringLiteral("G10") ? 4 : 1];
  }
  const QString path =
      QFileDialog::getOpenFileName(&m_main, QStringLiteral("File Import For ") + Q(device.Name),
                                   m_lastImport.isEmpty() ? QString() : QFileInfo(m_lastImport).path(),
                                   filters.join(QStringLiteral(";;")), &chosen);
  if (path.isEmpty()) return;
  m_lastImport = path;
  imports::ImportRequest request;
  request.Path = path.toStdString();
  const QString word = chosen.section(QLatin1Char(' '), 0, 0).toLower();
  request.Chosen = imports::FormatOfWord(word == QStringLiteral("nc") ? "drill" : word.toStdString());
  request.Dialog = [this](imports::ImportSettings& settings) {
    ImportDialog dialog(settings, ImportCaption(settings.Mode), &m_main);
    return dialog.exec() == QDialog::Accepted;
  };
  request.LatheSizes = [this](imports::HpglLatheSizes& sizes) {
    HpglLatheDialog dialog(sizes, cnc::kLargestStockRadius, cnc::kLargestStockLength, &m_main);
    dialog.exec();
  };
  const int slot = device.TableIndex;
  const imports::ImportOutcome outcome =
      session::ImportIntoCncWindow(m_main.Session(), slot, request, m_main.Progress());
  ShowImportOutcome(outcome, &m_main);
  if (outcome.Outcome != imports::ImportOutcome::Result::Done) return;
  if (MdiChild* imported = m_main.ChildOf(*program)) imported->widget()->update();
  // The program is offered for saving under the drawing's name; the dialog
  // asks before it replaces a file.
  m_main.SaveWindowFileAs(*program, outcome.ProgramPath);
}

void MenuCommands::PrintActiveWindow() {
  MdiChild* child = m_main.ActiveChild();
  session::Session& session = m_main.Session();
  session::TraceLog& trace = session.Trace();
  // The trace window prints its list; printing errors are the printer's.
  if (child && &child->Model() == &trace) {
    trace.Print(session.Printer());
    return;
  }
  core::Workcell& cell = m_main.Cell();
  m_main.Prompts().SetBusy(true);
  if (cell.OperatingLevel == 1) {
    // The one device's program at once: no dialog, no heading.
    session::PrintSingleDevice(cell, session.Printer());
  } else {
    PrintDialog dialog(
        {cell, session.Printer(), session.Ini(), m_main.Prompts(), session.Clock(), m_main.Launcher()},
        &m_main);
    dialog.exec();
  }
  m_main.Prompts().SetBusy(false);
}

void MenuCommands::PrinterSetup() {
  // Errors of the printer set-up are of no consequence: the item simply ends.
  QPrinter printer;
  QPageSetupDialog dialog(&printer, &m_main);
  dialog.exec();
}

void MenuCommands::ShowColoursDialog() {
  core::ColoursEditor editor(m_main.Cell().Colours, [this] { m_main.BroadcastResize(); });
  ColoursDialog dialog(editor, &m_main);
  dialog.exec();
}

namespace {

// The font dialog starts on the style its font names. A font made of family,
// weight and slant names a style the family may lack ("Normal"), and the dialog
// then starts on whatever style the family lists first, oblique perhaps: name
// the family's own style nearest to the font (its slant, the closest weight,
// the plainest name).
QFont WithFamilyStyle(QFont font) {
  const QString family = font.family();
  QString best;
  int bestDistance = 0;
  for (const QString& style : QFontDatabase::styles(family)) {
    if (QFontDatabase::italic(family, style) != font.italic()) continue;
    const int distance = std::abs(QFontDatabase::weight(family, style) - font.weight());
    if (best.isEmpty() || distance < bestDistance ||
        (distance == bestDistance && style.size() < best.size())) {
      best = style;
      bestDistance = distance;
    }
  }
  if (!best.isEmpty()) font.setStyleName(best);
  return font;
}

}  // namespace

void MenuCommands::ChooseFont() {
  bool ok = false;
  const QFont chosen = QFontDialog::getFont(&ok, WithFamilyStyle(m_main.DisplayFont()), &m_main,
                                            QStringLiteral("Font"), QFontDialog::ScalableFonts);
  if (!ok) return;
  core::FontSettings font;
  font.Face = chosen.family().toStdString();
  font.Bold = chosen.bold() ? -1 : 0;
  font.Italic = chosen.italic() ? -1 : 0;
  font.Size = static_cast<float>(chosen.pointSizeF());
  m_main.Cell().SetDisplayFont(font);
  m_main.BroadcastResize();
}

// --- Cell ----------------------------------------------------------------------

// Adding and deleting devices and sub-devices belongs to the cell definition
// editor, which takes these items over.
void MenuCommands::CellMenu(int index) { m_main.RunCellMenu(index); }
void MenuCommands::CellEditMenu(int index) { m_main.RunCellEditMenu(index); }

// --- Window --------------------------------------------------------------------

void MenuCommands::ArrangeWindows() {
  // Minimised windows line up along the bottom of the area, then every open
  // window goes back to its layout.
  const QSize area = m_main.Mdi()->viewport()->size();
  int x = 0;
  for (QMdiSubWindow* w : m_main.Mdi()->subWindowList()) {
    if (!w->isMinimized()) continue;
    w->move(x, area.height() - w->height());
    x += w->width();
  }
  for (QMdiSubWindow* w : m_main.Mdi()->subWindowList()) {
    if (auto* child = qobject_cast<MdiChild*>(w)) m_main.PlaceWindow(*child);
  }
}

void MenuCommands::WindowMenu(int index) {
  core::Workcell& cell = m_main.Cell();
  switch (index) {
    case core::menu::kArrange: ArrangeWindows(); break;
    case core::menu::kSingleDevice: {
      // The first CNC window, else robot, else expander window, as after loading.
      for (auto* windows : {&cell.CncWindows, &cell.RobotWindows, &cell.ExpanderWindows}) {
        for (auto& w : *windows) {
          if (w->Loaded()) {
            m_main.FocusWindow(*w);
            return;
          }
        }
      }
      break;
    }
    case core::menu::kTeskaMain: m_main.FocusWindow(*cell.SubroutineWindows[0]); break;
    case core::menu::kCellDefinition: m_main.FocusWindow(*cell.CellDefinitionWindow); break;
    default: break;
  }
}

void MenuCommands::DevicesMenu(int entry) {
  if (core::WindowModel* w = m_main.Cell().DeviceWindow(entry)) m_main.FocusWindow(*w);
}

void MenuCommands::SubroutinesMenu(int slot) {
  core::Workcell& cell = m_main.Cell();
  if (slot >= 0 && slot < static_cast<int>(cell.SubroutineWindows.size())) {
    m_main.FocusWindow(*cell.SubroutineWindows[static_cast<std::size_t>(slot)]);
  }
}

void MenuCommands::NextDevice() {
  const int entry = core::NextDevice(m_main.Cell(), ActiveDeviceEntry());
  if (entry >= 0) DevicesMenu(entry);
}

void MenuCommands::NextSubroutine() {
  const int slot = core::NextSubroutine(m_main.Cell());
  if (slot >= 0) SubroutinesMenu(slot);
}

// --- Options -------------------------------------------------------------------

void MenuCommands::OptionsMenuOpening() {
  core::RefreshOptionsMenu(m_main.Cell(), m_main.Menus());
  m_main.MenuBar().UpdateOptions(m_main.Menus().Options);
}

void MenuCommands::OptionsMenu(int index) {
  core::Workcell& cell = m_main.Cell();
  // The Control Panel and Test Workcell items flip a switch of their own too.
  cell.ToggleOption(index);
  switch (index) {
    case core::menu::kControlPanel: {
      const core::DeviceRecord& cnc = cell.CncMachines[static_cast<std::size_t>(
          std::clamp<int>(cell.CurrentCnc, 0, static_cast<int>(cell.CncMachines.size()) - 1))];
      if (cnc.Free == 0 && DeviceConnected(cnc.EntryIndex)) {
        m_main.OpenControlPanel(cell.CurrentCnc);
        break;
      }
      m_main.Prompts().Message(cnc.Name + " is not connected", cnc.Name + " Control Panel");
      break;
    }
    case core::menu::kTestWorkcell: {
      const int entry = ActiveDeviceEntry();
      if (entry < 0) break;
      if (DeviceConnected(entry)) {
        m_main.OpenTestPanel(entry);
        break;
      }
      m_main.Prompts().Message(cell.Devices[static_cast<std::size_t>(entry)].Name + " is not connected",
                               "Test Workcell");
      break;
    }
    case core::option::kShowDeviceGraphics:
      m_main.ShowArmGraphics(cell.Options[core::option::kShowDeviceGraphics] != 0);
      break;
    case core::option::kAutosizeFonts: m_main.BroadcastResize(); break;
    // On: the status list is rebuilt and the window shown; off: it closes.
    case core::option::kShowWorkcellStatus:
      m_main.ShowStatusWindow(cell.Options[core::option::kShowWorkcellStatus] != 0);
      break;
    // On: the TESKA card is shown, a machine's card while a machine of its
    // kind has its window; off: it closes.
    case core::option::kShowTeskaCueCard:
    case core::option::kShowMillCueCard:
    case core::option::kShowLatheCueCard: m_main.SyncCueCards(); break;
    // The other switches are kept and saved at shut-down.
    default: break;
  }
}

// --- Help ----------------------------------------------------------------------

void MenuCommands::HelpMenu(int index) {
  platform::HelpBrowser& help = m_main.Help();
  switch (index) {
    case core::menu::kContents:
    case core::menu::kSearch:  // the contents page lists every topic
      help.ShowContents();
      break;
    case core::menu::kHowToUseHelp: help.ShowHelpOnHelp(); break;
    case core::menu::kCommandSummary: help.ShowTopic(core::help::kCommandSummary); break;
    case core::menu::kLearningTeska: help.ShowTopic(core::help::kLearningTeska); break;
    case core::menu::kAbout: {
      AboutDialog about(&m_main);
      about.exec();
      break;
    }
    case core::menu::kAboutDevices: AboutDevices(); break;
    default: break;
  }
}

void MenuCommands::AboutDevices() {
  core::Workcell& cell = m_main.Cell();
  if (!cell.Services().driver) return;
  for (const core::AboutDevice& about : core::AboutDevices(cell, *cell.Services().driver)) {
    m_main.Prompts().Message(about.Text, about.Title);
  }
}

}  // namespace teska::ui
