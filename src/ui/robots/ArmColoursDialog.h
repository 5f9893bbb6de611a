// The graphics robot's Colours dialog and its Graphics Setup dialog: the
// colours of the arm's parts and each view's world window.
#pragma once

#include <QColor>
#include <QDialog>
#include <array>
#include <functional>
#include <string>

#include "robots/ArmDrawing.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;

namespace teska::ui {

// device name + " Colours": the model's elements, a sample of the selected
// one's colour, "Ok" (the caller writes "PIC"), "C&olour", "&Default" and
// "&Cancel" (the colours held when it opened). Every change is applied to the
// colours at once and redrawn.
class ArmColoursDialog : public QDialog {
  Q_OBJECT

 public:
  ArmColoursDialog(const std::string& deviceName, robots::ArmGeometry model, robots::ArmColours& colours,
                   std::function<void()> redraw, QWidget* parent = nullptr);

  // The colour chooser; an invalid colour is a cancel. The platform's colour
  // dialog unless replaced (tests).
  std::function<QColor(const QColor& initial)> ChooseColour;

  QListWidget* Elements() const { return m_list; }
  QLabel* Sample() const { return m_sample; }
  void PickColour();
  void Default();

 public slots:
  // QDialog: Escape and "&Cancel" restore the colours.
  void reject() override;

 private:
  int SelectedIndex() const;
  void ShowSample();

  robots::ArmColours& m_colours;
  robots::ArmColours m_held;
  std::vector<robots::ColourElement> m_elements;
  std::function<void()> m_redraw;
  QListWidget* m_list;
  QLabel* m_sample;
};

// "Graphics Setup": X1, X2, Y1, Y2 and Distort for "Elevation" and "Plan".
// "Try" hands each view's values (kept to 32000) to tryView, which writes and
// redraws; "OK" closes without writing.
class GraphicsSetupDialog : public QDialog {
  Q_OBJECT

 public:
  GraphicsSetupDialog(const robots::ArmViews& views,
                      std::function<void(int view, const robots::ViewSettings&)> tryView,
                      QWidget* parent = nullptr);

  QLineEdit* Field(int view, int index) const { return m_fields[static_cast<std::size_t>(view)][index]; }
  QCheckBox* Distort(int view) const { return m_distort[static_cast<std::size_t>(view)]; }
  void Try();

 private:
  std::function<void(int, const robots::ViewSettings&)> m_try;
  std::array<std::array<QLineEdit*, 4>, 2> m_fields{};
  std::array<QCheckBox*, 2> m_distort{};
};

}  // namespace teska::ui
