// A megabyte pasted into a box. A box takes at most 32767 characters from the user, Qt's own
// limit for a line edit, which the window keeps: laying out a megabyte on one line holds the
// window up for seconds, and a text that long is no figure anyway. The user is told at once, the
// box and its model hold the same text, and the window goes on.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "app/WortwiseForm.h"
#include "numeric/DecimalSeparator.h"
#include "tests/view/ViewTestSupport.h"
#include "view/ErrorBox.h"
#include "view/FormView.h"

namespace wortwise {
namespace {

// Seconds would be a visible hang. The sanitizer build takes about two seconds for the same
// paste.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 kHangGuardMs = 10000;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr qint64 kHangGuardMs = 10000;
#else
constexpr qint64 kHangGuardMs = 1000;
#endif
#else
constexpr qint64 kHangGuardMs = 1000;
#endif

class HugeInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application().SetTitle("Wortwise");
    InstallErrorBox();
    SetDecimalSeparator('.');
    form = std::make_unique<TFormWortwiseMain>(nullptr);
    view = std::make_unique<TFormView>(*form);
    view->Show();
    view->Window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view->Window()));
  }
  void TearDown() override {
    view.reset();
    form.reset();
    SetErrorDisplay(nullptr);
    Application().SetReleaseCapture(nullptr);
  }

  QLineEdit* Line(const char* name) { return qobject_cast<QLineEdit*>(view->Widget(name)); }

  TBoxCloser boxes;
  std::unique_ptr<TFormWortwiseMain> form;
  std::unique_ptr<TFormView> view;
};

TEST_F(HugeInputTest, AMegabytePastedIntoABoxGivesTheLengthErrorAtOnce) {
  constexpr int kLongestTyped = 32767;
  const std::string pasted(1 << 20, '7');
  QLineEdit* line = Line("EditOG");
  ASSERT_NE(line, nullptr);
  QApplication::clipboard()->setText(QString::fromStdString(pasted));
  line->setFocus();
  line->selectAll();

  // Timed from the paste to the moment the box comes up, and closed here rather than by the
  // box closer, which would not say when.
  boxes.SetClosing(false);
  QElapsedTimer timer;
  qint64 until_box = -1;
  std::vector<std::string> messages;
  QTimer watch;
  watch.setInterval(1);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    QMessageBox* box = TBoxCloser::OpenBox();
    if (box == nullptr || !box->isVisible()) return;
    if (until_box < 0) until_box = timer.elapsed();
    messages.push_back(box->text().toStdString());
    box->button(QMessageBox::Ok)->click();
  });
  watch.start();
  timer.start();
  QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
  watch.stop();
  boxes.SetClosing(true);

  EXPECT_EQ(messages, std::vector<std::string>{"Format result longer than 4096 characters."});
  // A hang guard, not a speed figure: the box comes up in about a tenth of a second.
  EXPECT_LT(until_box, kHangGuardMs) << "ms until the error box came up";
  const std::string held = form->EditOG->Text();
  EXPECT_EQ(held.size(), std::size_t{kLongestTyped});
  EXPECT_TRUE(held == pasted.substr(0, kLongestTyped)) << "the start of what was pasted";
  EXPECT_TRUE(line->text().toStdString() == held) << "the box shows what its model holds";

  boxes.shown.clear();
  line->selectAll();
  QTest::keyClicks(line, "1.048");
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(form->EditOG->Text(), "1.048");
  EXPECT_FALSE(form->EditABV->Text().empty());
}

}  // namespace
}  // namespace wortwise
