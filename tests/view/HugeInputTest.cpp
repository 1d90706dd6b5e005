// A megabyte pasted into a box. A box takes at most 32767 characters from the user, Qt's own
// limit for a line edit, which the window keeps: laying out a megabyte on one line holds the
// window up for seconds, and a text that long is no figure anyway. The user is told, the box and
// its model hold the same text, and the window goes on. A longer text that the model holds
// already (restored from the store) is the box's text all the same.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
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

  // The box closer clicks the error box away as the user would.
  QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Format result longer than 4096 characters."});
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

TEST_F(HugeInputTest, ALongerTextTheModelHoldsIsTheBoxsTextWhole) {
  // As the restore assigns a remembered text: by code, into the model.
  const std::string stored = "1" + std::string(40000, '0');
  QLineEdit* line = Line("EditVol");
  ASSERT_NE(line, nullptr);
  form->EditVol->SetText(stored);
  EXPECT_TRUE(line->text().toStdString() == stored) << line->text().size() << " characters shown";

  // A key typed at its end changes the text the box and the model hold alike.
  line->setFocus();
  line->end(false);
  QTest::keyClick(line, Qt::Key_Backspace);
  EXPECT_EQ(form->EditVol->Text().size(), stored.size() - 1);
  EXPECT_TRUE(line->text().toStdString() == form->EditVol->Text());

  // Back to a short text, the box takes no more from the user than before.
  form->EditVol->SetText("11.5");
  EXPECT_EQ(line->text(), QString("11.5"));
  EXPECT_EQ(line->maxLength(), 32767);
}

}  // namespace
}  // namespace wortwise
