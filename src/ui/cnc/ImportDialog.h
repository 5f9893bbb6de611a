// The import dialog of the mill importers (its four modes: plotter pens, NC
// drill tools, Gerber apertures, DXF layers) over the import's fields, and
// the report shown after an import.
#pragma once

#include <QDialog>

#include "import/ImportJob.h"
#include "import/ImportSettings.h"

class QCheckBox;
class QLineEdit;
class QTableWidget;

namespace teska::ui {

class ImportDialog : public QDialog {
  Q_OBJECT

 public:
  ImportDialog(imports::ImportSettings& settings, const QString& caption, QWidget* parent);

  QTableWidget* Pens() const { return m_pens; }
  QCheckBox* Metric() const { return m_metric; }
  QLineEdit* BlankX() const { return m_blankX; }
  // Gerber: "Drill the pads (second pass)"; null in the other modes.
  QCheckBox* DrillPads() const { return m_drillPads; }

 public slots:
  // QDialog: OK takes every field, limited as the fields are.
  void accept() override;

 private:
  // Fields → settings in the display unit shown, and settings → fields.
  void Take();
  void Show();
  // Gerber aperture rows show only their name and ToolSize.
  bool ApertureRow(int row) const { return m_settings.Mode == imports::ImportMode::Gerber && row >= 2; }

  imports::ImportSettings& m_settings;
  QTableWidget* m_pens;
  QCheckBox* m_metric;
  QCheckBox* m_pause;
  QCheckBox* m_robot;
  QLineEdit* m_blankX;
  QLineEdit* m_blankY;
  QLineEdit* m_loadX;
  QLineEdit* m_loadY;
  QCheckBox* m_mirrorX;
  QCheckBox* m_mirrorY;
  QCheckBox* m_drillPads = nullptr;
};

// The importer's name, the dialog's caption in each mode.
QString ImportCaption(imports::ImportMode mode);

// The lathe's HPGL dialog: the blank and the object the profile is scaled
// to, in millimetres; a field is limited when it is left, every field on OK.
class HpglLatheDialog : public QDialog {
  Q_OBJECT

 public:
  HpglLatheDialog(imports::HpglLatheSizes& sizes, double maxRadius, double maxLength, QWidget* parent);

  QLineEdit* BlankRadius() const { return m_fields[0]; }
  QLineEdit* BlankLength() const { return m_fields[1]; }
  QLineEdit* ObjectRadius() const { return m_fields[2]; }
  QLineEdit* ObjectLength() const { return m_fields[3]; }

 public slots:
  void accept() override;
  // No Cancel: Esc takes the fields as OK does.
  void reject() override { accept(); }

 private:
  void Take();
  void Show();

  imports::HpglLatheSizes& m_sizes;
  double m_maxRadius;
  double m_maxLength;
  QLineEdit* m_fields[4];
};

// The import's outcome: its report after an import that ended, its message
// after one that failed.
void ShowImportOutcome(const imports::ImportOutcome& outcome, QWidget* parent);

}  // namespace teska::ui
