// The baseline of the start-up benchmark: a plain Qt window holding as many
// group boxes, labels and line edits as Wortwise's, with nothing behind them.

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("Bare window");
  window.resize(287, 434);

  // Six group boxes, as in Wortwise: three on the window, three inside the second.
  QGroupBox* boxes[6];
  for (int i = 0; i < 6; ++i) {
    QWidget* parent = (i >= 3) ? static_cast<QWidget*>(boxes[1]) : &window;
    boxes[i] = new QGroupBox(QString("Group %1").arg(i + 1), parent);
    boxes[i]->setGeometry(8, 8 + (i % 3) * 130, 260, 120);
  }
  for (int i = 0; i < 19; ++i) {
    auto* label = new QLabel(QString("Label %1").arg(i + 1), boxes[i % 6]);
    label->setGeometry(8 + (i / 6) * 60, 24, 56, 13);
  }
  for (int i = 0; i < 29; ++i) {
    auto* edit = new QLineEdit(QString::number(1.0 + i / 7.0, 'g', 15), boxes[i % 6]);
    edit->setGeometry(8 + (i / 6) * 48, 44 + (i % 2) * 26, 44, 21);
  }
  window.show();
  return app.exec();
}
