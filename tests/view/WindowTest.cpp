#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/WortwiseForm.h"
#include "numeric/DecimalSeparator.h"
#include "tests/view/ViewTestSupport.h"
#include "view/ErrorBox.h"
#include "view/FormView.h"

namespace wortwise {
namespace {

using Figures = std::map<std::string, std::string>;

constexpr const char* kResultNames[] = {
    "EditBU1",        "EditBU2",           "EditBU3",        "EditBU4", "EditTotalBU",
    "EditTotalGrain", "EditExtractWeight", "EditEfficiency", "EditABW", "EditABV"};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application().SetTitle("Wortwise");
    InstallErrorBox();
    SetDecimalSeparator('.');
  }
  void TearDown() override {
    view.reset();
    form.reset();
    SetErrorDisplay(nullptr);
    Application().SetReleaseCapture(nullptr);
    SetDecimalSeparator('.');
  }

  void Open(int pixels_per_inch = 0) {
    if (form == nullptr) form = std::make_unique<TFormWortwiseMain>(nullptr);
    view = std::make_unique<TFormView>(*form, pixels_per_inch);
    view->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->Window()));
  }
  void OpenActive() {
    Open();
    view->Window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view->Window()));
  }

  QLineEdit* Line(const std::string& name) {
    auto* line = qobject_cast<QLineEdit*>(view->Widget(name));
    EXPECT_NE(line, nullptr) << name;
    return line;
  }
  TEdit* Box(const std::string& name) {
    auto* edit = dynamic_cast<TEdit*>(form->FindComponent(name));
    EXPECT_NE(edit, nullptr) << name;
    return edit;
  }
  // What the result boxes show on screen, each checked against its model.
  Figures Shown() {
    Figures shown;
    for (const char* name : kResultNames) {
      shown[name] = Line(name)->text().toStdString();
      EXPECT_EQ(shown[name], Box(name)->Text()) << name;
    }
    return shown;
  }
  // Replaces the box's text by typing, key by key, over all of it.
  void TypeOver(const std::string& name, const char* text) {
    QLineEdit* line = Line(name);
    line->setFocus();
    line->selectAll();
    QTest::keyClicks(line, text);
  }

  TBoxCloser boxes;
  std::unique_ptr<TFormWortwiseMain> form;
  std::unique_ptr<TFormView> view;
};

// ---- What the window shows, against the tables.

TEST_F(WindowTest, EveryControlHasItsWidgetWhereTheLayoutPutsIt) {
  struct Resolution {
    int pixels_per_inch;
    int font_pixels;  // the layout's 11 pixels, scaled and rounded
  };
  for (const Resolution r : {Resolution{96, 11}, Resolution{144, 17}}) {
    SCOPED_TRACE(r.pixels_per_inch);
    view.reset();
    form.reset();
    Open(r.pixels_per_inch);
    auto scaled = [&](int v) { return (v * r.pixels_per_inch + 48) / 96; };
    for (int i = 0; i < form->ComponentCount(); ++i) {
      auto* control = dynamic_cast<TControl*>(form->Component(i));
      if (control == nullptr) continue;
      SCOPED_TRACE(control->Name());
      QWidget* widget = view->Widget(control->Name());
      ASSERT_NE(widget, nullptr);
      EXPECT_EQ(widget->objectName().toStdString(), control->Name());
      EXPECT_EQ(widget->parentWidget(), view->Widget(control->Parent()->Name()));
      EXPECT_EQ(widget->pos(), QPoint(scaled(control->Left()), scaled(control->Top())));
      EXPECT_EQ(widget->height(), scaled(control->Height()));
      EXPECT_GE(widget->width(), scaled(control->Width()));
      EXPECT_TRUE(widget->isVisible());
      EXPECT_EQ(QFontInfo(widget->font()).pixelSize(), r.font_pixels);
      EXPECT_TRUE(QFontDatabase::hasFamily(QFontInfo(widget->font()).family()));

      if (auto* edit = dynamic_cast<TEdit*>(control)) {
        auto* line = qobject_cast<QLineEdit*>(widget);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(widget->width(), scaled(control->Width()));
        EXPECT_EQ(line->text().toStdString(), edit->Text());
        EXPECT_EQ(line->isReadOnly(), edit->ReadOnly());
        const QColor base = line->palette().color(QPalette::Base);
        EXPECT_EQ(base == QColor(0, 255, 255), edit->ReadOnly());
        EXPECT_FALSE(edit->Hint().empty());
        if (!edit->ReadOnly()) {
          EXPECT_EQ(line->toolTip().toStdString(), edit->Hint());
          EXPECT_EQ((line->accessibleName() + ", " + line->accessibleDescription()).toStdString(),
                    edit->Hint());
        }
      } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
        EXPECT_EQ(box->title().toStdString(), control->Caption());
      } else {
        auto* label = qobject_cast<QLabel*>(widget);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text().toStdString(), control->Caption());
        // The whole caption fits.
        EXPECT_GE(label->width(), label->sizeHint().width());
      }
    }
  }
}

TEST_F(WindowTest, TheWindowItselfAsDesigned) {
  Open();
  QWidget* window = view->Window();
  EXPECT_EQ(window->windowTitle(), QString("Wortwise                     rev 2.0"));
  // The outer size, frame included, is the designed one at the screen's
  // resolution, once the window system has told the frame it adds.
  const QSize designed(view->Scaled(287), view->Scaled(434));
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return window->frameGeometry().size() == designed; }, kHangDeadlineMs))
      << window->frameGeometry().width() << "x" << window->frameGeometry().height();
  // Where the window goes is the window manager's to say; without one (the
  // offscreen platform) it is where the layout puts it.
  if (QGuiApplication::platformName() == "offscreen") {
    EXPECT_EQ(window->frameGeometry().topLeft(), QPoint(355, 130));
  }
  EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_NE(window->minimumSize(), window->maximumSize());  // resizable
  // The credit line has a serif face of its own, the rest the sans one,
  // where the machine has a serif face apart from its sans one.
  const QFontInfo credit(view->Widget("Label19")->font());
  const QFontInfo box(view->Widget("EditOG")->font());
  QFont serif, sans;
  serif.setStyleHint(QFont::Serif);
  sans.setStyleHint(QFont::SansSerif);
  if (QFontInfo(serif).family() != QFontInfo(sans).family()) {
    EXPECT_NE(credit.family(), box.family());
  }
  // make deps installs the Liberation faces, which keep the widths of the
  // faces the layout was drawn with.
  if (QFontDatabase::hasFamily("Liberation Sans") && QFontDatabase::hasFamily("Liberation Serif")) {
    EXPECT_EQ(box.family(), QString("Liberation Sans"));
    EXPECT_EQ(credit.family(), QString("Liberation Serif"));
  }
}

TEST_F(WindowTest, AResultIsShownFromItsFirstDigit) {
  Open();
  EXPECT_EQ(Line("EditTotalBU")->cursorPosition(), 0);
  EXPECT_EQ(Line("EditEfficiency")->cursorPosition(), 0);
}

// The boxes are too narrow for their figures: the tooltip and the accessible
// description give the whole figure, with its meaning and unit, as it changes.
TEST_F(WindowTest, AResultsTooltipCarriesItsWholeFigure) {
  OpenActive();
  auto tip = [&](const char* name) { return Line(name)->toolTip().toStdString(); };
  auto description = [&](const char* name) {
    return Line(name)->accessibleDescription().toStdString();
  };
  EXPECT_EQ(tip("EditBU1"), "Bitterness of hop addition 1: 21.2103204316518 IBU");
  EXPECT_EQ(description("EditBU1"), tip("EditBU1"));
  EXPECT_EQ(Line("EditBU1")->accessibleName().toStdString(), "Bitterness of hop addition 1");
  EXPECT_EQ(tip("EditEfficiency"), "Extract efficiency: 57.9770693922995 percent");

  TypeOver("EditOG", "1.055");
  for (const char* name : kResultNames) {
    SCOPED_TRACE(name);
    EXPECT_NE(tip(name).find(": " + Box(name)->Text() + " "), std::string::npos) << tip(name);
    EXPECT_EQ(description(name), tip(name));
  }
  EXPECT_EQ(tip("EditTotalBU"), "Total bitterness: " + Box("EditTotalBU")->Text() + " IBU");
  // An input box shows its own text: its hint stays as it is.
  EXPECT_EQ(tip("EditOG"), "Original gravity of the sweet wort, specific gravity");
}

// A screen reader may also replace a part of a box's text through its editable-text interface:
// the text is the user's, as if typed. (Its plain text writes are rows of the scenario table.)
TEST_F(WindowTest, TextReplacedThroughTheAccessibleInterfaceIsTheUsers) {
  OpenActive();
  const Figures before = Shown();
  QAccessibleInterface* tg = QAccessible::queryAccessibleInterface(Line("EditTG"));
  ASSERT_TRUE(tg != nullptr && tg->editableTextInterface() != nullptr);
  tg->editableTextInterface()->replaceText(3, 5, "08");
  EXPECT_EQ(form->EditTG->Text(), "1.008");
  EXPECT_EQ(Line("EditTG")->text(), QString("1.008"));
  EXPECT_NE(Shown().at("EditABV"), before.at("EditABV"));
  EXPECT_EQ(Shown().at("EditTotalBU"), before.at("EditTotalBU"));
}

// The result boxes keep their aqua and the credit line its black, which a dark theme's light
// text and dark window would not let anyone read; a theme chosen while the window is open counts
// as much, both ways.
TEST_F(WindowTest, UnderADarkThemeEveryFigureAndCaptionReads) {
  const QPalette light = QApplication::palette();
  QPalette dark = light;
  const QColor light_text(0xfc, 0xfc, 0xfc);
  dark.setColor(QPalette::Window, QColor(0x23, 0x26, 0x29));
  dark.setColor(QPalette::WindowText, light_text);
  dark.setColor(QPalette::Base, QColor(0x1b, 0x1e, 0x20));
  dark.setColor(QPalette::Text, light_text);
  const auto active = [this](const char* name, QPalette::ColorRole role) {
    return view->Widget(name)->palette().color(QPalette::Active, role);
  };
  const auto choose = [](const QPalette& theme) {
    QApplication::setPalette(theme);
    QCoreApplication::processEvents();  // the widgets learn of it from posted events
  };
  for (const bool at_start : {true, false}) {
    SCOPED_TRACE(at_start ? "dark at the start" : "dark chosen while open");
    view.reset();
    if (at_start) choose(dark);
    Open();
    if (!at_start) choose(dark);
    EXPECT_EQ(active("EditBU1", QPalette::Base), QColor(0, 255, 255));
    EXPECT_EQ(active("EditBU1", QPalette::Text), QColor(Qt::black));
    EXPECT_EQ(active("EditABV", QPalette::Text), QColor(Qt::black));
    EXPECT_EQ(active("EditOG", QPalette::Text), light_text) << "the theme's own pair stays";
    EXPECT_EQ(active("Label19", QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(active("Label1", QPalette::WindowText), light_text);

    choose(light);
    EXPECT_EQ(active("Label19", QPalette::WindowText), QColor(Qt::black)) << "light again";
    EXPECT_EQ(active("Label1", QPalette::WindowText), light.color(QPalette::WindowText));
    EXPECT_EQ(active("EditOG", QPalette::Text), light.color(QPalette::Text));
  }
  view.reset();
}

// An input method composing over a selected figure (Tab selects a box's text): the box changes
// when the composition is committed, not when it starts, and one given up leaves the figure.
TEST_F(WindowTest, AnInputMethodChangesTheBoxOnlyWhenItCommits) {
  OpenActive();
  QLineEdit* line = Line("EditVol");
  const auto compose = [line](const QString& preedit, const QString& commit) {
    QInputMethodEvent event(preedit, {});
    if (!commit.isEmpty()) event.setCommitString(commit);
    QApplication::sendEvent(line, &event);
  };
  const Figures before = Shown();
  line->setFocus();
  line->selectAll();
  compose(QString::fromUtf8("\xEF\xBC\x91"), {});  // a full-width 1, not yet committed
  compose(QString::fromUtf8("\xEF\xBC\x91\xEF\xBC\x92"), {});
  EXPECT_EQ(Box("EditVol")->Text(), "11.5");
  EXPECT_EQ(Shown(), before);
  compose({}, "12");
  EXPECT_EQ(Box("EditVol")->Text(), "12");
  EXPECT_EQ(line->text(), "12");
  EXPECT_NE(Shown().at("EditBU1"), before.at("EditBU1"));

  line->setSelection(0, 1);
  compose("x", {});
  compose({}, {});  // given up
  EXPECT_EQ(Box("EditVol")->Text(), "12");
  EXPECT_EQ(line->text(), "12");
  EXPECT_EQ(line->selectedText(), "1");

  // One character committed while the next is composed, then that one given up: the first
  // stays, as typed.
  line->selectAll();
  compose("1", {});
  compose("5", "1");
  EXPECT_EQ(Box("EditVol")->Text(), "1");
  compose({}, {});
  EXPECT_EQ(Box("EditVol")->Text(), "1");
  EXPECT_EQ(line->text(), "1");
  EXPECT_TRUE(boxes.shown.empty()) << boxes.Texts().front();
}

// A cell or a line copied from another program brings its line end: the box takes what comes
// before it, where the paste went, and the figure is a number. The scenario table has the plain
// cases; these are where the Qt box's own paste leaves the cursor and what it finds to cut.
TEST_F(WindowTest, APasteStopsAtItsFirstLineBreak) {
  struct Case {
    const char* what;
    const char* before;  // the box's text, set by the model
    int from, length;    // what is selected when pasting (length 0: the cursor alone)
    const char* pasted;
    const char* after;
    int cursor;
  };
  const Case cases[] = {
      {"the digit before the cursor again", "11.5", 1, 0, "1\n", "111.5", 2},
      {"over part of it", "11.5", 1, 2, "7\r", "175", 2},
      {"a line break the box held before stays", "1.0\n", 4, 0, "5", "1.0\n5", 5},
  };
  OpenActive();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Box("EditOG")->SetText(c.before);
    QLineEdit* line = Line("EditOG");
    line->setFocus();
    line->setSelection(c.from, c.length);
    if (c.length == 0) line->setCursorPosition(c.from);
    QApplication::clipboard()->setText(c.pasted);
    boxes.shown.clear();
    QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Box("EditOG")->Text(), c.after);
    EXPECT_EQ(line->text().toStdString(), c.after);
    EXPECT_EQ(line->cursorPosition(), c.cursor);
    if (std::string(c.after).find('\n') == std::string::npos) {
      EXPECT_TRUE(boxes.shown.empty()) << boxes.Texts().front();
    }
  }
}

}  // namespace
}  // namespace wortwise

// ---- What the window shows while an error box is up.

namespace wortwise {
namespace {

// A code assignment shows its text in the box before the box's change event runs, so an error
// that event raises is shown over the figure the model holds, not over the one before it.
TEST_F(WindowTest, AnErrorBoxIsShownOverTheFiguresAlreadyWritten) {
  OpenActive();
  boxes.SetClosing(false);
  // Each box's text, then what the efficiency box showed while that box was up.
  std::vector<std::string> seen;
  QTimer watch;
  watch.setInterval(5);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    QMessageBox* box = TBoxCloser::OpenBox();
    if (box == nullptr || !box->isVisible()) return;
    seen.push_back(box->text().toStdString());
    seen.push_back(Line("EditEfficiency")->text().toStdString());
    box->accept();
  });
  watch.start();
  // The new volume writes an efficiency of 0, whose change event then divides by the volume.
  TypeOver("EditVol", "0");
  EXPECT_EQ(seen, (std::vector<std::string>{"Floating point division by zero.", "0"}));
  EXPECT_EQ(Box("EditEfficiency")->Text(), "0");
  EXPECT_EQ(boxes.forced, 0);
}

}  // namespace
}  // namespace wortwise
