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

// ---- The typical event: a new original gravity typed key by key.

TEST_F(WindowTest, TypingAnOriginalGravityUpdatesEveryResult) {
  const char* keys[] = {"1", "1.", "1.0", "1.05", "1.055"};
  Figures headless;
  std::vector<std::string> headless_errors;
  {
    SetErrorDisplay(
        [&](const std::string&, const std::string& text) { headless_errors.push_back(text); });
    TFormWortwiseMain model(nullptr);
    model.Show();
    for (const char* text : keys) model.EditOG->UserEdit(text);
    for (const char* name : kResultNames) {
      headless[name] = dynamic_cast<TEdit*>(model.FindComponent(name))->Text();
    }
    InstallErrorBox();
  }

  OpenActive();
  const Figures before = Shown();
  // A first run: the remembered figures are the defaults.
  EXPECT_EQ(before.at("EditTotalBU"), "63.4655667765256");
  EXPECT_EQ(before.at("EditEfficiency"), "57.9770693922995");
  EXPECT_EQ(before.at("EditABV"), "6.60582021096474");

  TypeOver("EditOG", "1.055");
  EXPECT_EQ(Line("EditOG")->text(), QString("1.055"));
  EXPECT_EQ(Box("EditOG")->Text(), "1.055");
  const Figures after = Shown();
  EXPECT_EQ(after, headless);
  for (const char* name : kResultNames) {
    // The gravity does not enter the grain's weight, which is written again
    // unchanged.
    if (std::string(name) == "EditTotalGrain") {
      EXPECT_EQ(after.at(name), "21.5");
    } else {
      EXPECT_NE(after.at(name), before.at(name)) << name;
    }
  }
  EXPECT_EQ(boxes.Texts(), headless_errors);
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

// ---- The change-event rule through the widgets: a code assignment fires
// once and only for a new text, each key the user types fires.

int g_tg_runs = 0;
void CountTG(TObject*, TObject*) { ++g_tg_runs; }

TEST_F(WindowTest, EachChangeFiresOnceWhoeverMadeIt) {
  struct Case {
    const char* what;
    bool typed;  // else assigned by code
    const char* text;
    int runs;
  };
  const Case cases[] = {
      {"code assigns a new text", false, "1.011", 1},
      {"code assigns the text the box holds", false, "1.012", 0},
      {"the user types three keys", true, "1.1", 3},
      {"the user types the text the box holds", true, "1.012", 5},
  };
  OpenActive();
  form->EditTG->OnChange = TMethod{ToMethodCode(&CountTG), form.get()};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    form->EditTG->SetText("1.012");
    g_tg_runs = 0;
    if (c.typed) {
      TypeOver("EditTG", c.text);
    } else {
      form->EditTG->SetText(c.text);
    }
    EXPECT_EQ(g_tg_runs, c.runs);
    EXPECT_EQ(Line("EditTG")->text(), QString(c.text));
    EXPECT_EQ(form->EditTG->Text(), c.text);
  }
}

// Screen readers, dictation and automation write into a box through its accessible interface:
// the text is the user's, as if typed, and a result box keeps its figure.
TEST_F(WindowTest, TextWrittenThroughTheAccessibleInterfaceIsTheUsers) {
  Figures headless;
  {
    TFormWortwiseMain model(nullptr);
    model.Show();
    model.EditOG->UserEdit("1.055");
    model.EditTG->UserEdit("1.008");
    for (const char* name : kResultNames) {
      headless[name] = dynamic_cast<TEdit*>(model.FindComponent(name))->Text();
    }
  }
  OpenActive();
  QAccessibleInterface* og = QAccessible::queryAccessibleInterface(Line("EditOG"));
  QAccessibleInterface* tg = QAccessible::queryAccessibleInterface(Line("EditTG"));
  ASSERT_TRUE(og != nullptr && tg != nullptr && tg->editableTextInterface() != nullptr);
  og->setText(QAccessible::Value, "1.055");
  tg->editableTextInterface()->replaceText(0, static_cast<int>(Line("EditTG")->text().size()),
                                           "1.008");
  EXPECT_EQ(form->EditOG->Text(), "1.055");
  EXPECT_EQ(form->EditTG->Text(), "1.008");
  EXPECT_EQ(Shown(), headless);

  QAccessibleInterface* total = QAccessible::queryAccessibleInterface(Line("EditTotalBU"));
  ASSERT_NE(total, nullptr);
  total->setText(QAccessible::Value, "9");
  EXPECT_EQ(Line("EditTotalBU")->text().toStdString(), headless.at("EditTotalBU"));
  EXPECT_EQ(form->EditTotalBU->Text(), headless.at("EditTotalBU"));
}

// ---- The error box.

TEST_F(WindowTest, ATextThatIsNoNumberShowsTheErrorBoxAndTheWindowGoesOn) {
  struct Case {
    const char* what;
    bool pasted;  // pasted at once rather than typed key by key
    const char* text;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"typed: each key is a change",
       false,
       "abc",
       {"'a' is not a valid floating point value.", "'ab' is not a valid floating point value.",
        "'abc' is not a valid floating point value."}},
      {"pasted: one change", true, "abc", {"'abc' is not a valid floating point value."}},
      {"markup in the text is shown as typed",
       true,
       "<b>2</b>",
       {"'<b>2</b>' is not a valid floating point value."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view.reset();
    form.reset();
    boxes.shown.clear();
    OpenActive();
    const Figures before = Shown();
    QLineEdit* hop = Line("EditHopQuantity1");
    if (c.pasted) {
      QApplication::clipboard()->setText(c.text);
      hop->setFocus();
      hop->selectAll();
      QTest::keyClick(hop, Qt::Key_V, Qt::ControlModifier);
    } else {
      TypeOver("EditHopQuantity1", c.text);
    }
    EXPECT_EQ(boxes.Texts(), c.messages);
    for (const ShownBox& box : boxes.shown) {
      EXPECT_EQ(box.caption, "Wortwise");
      EXPECT_EQ(box.icon, QMessageBox::Critical);
      EXPECT_EQ(box.buttons, std::vector<QMessageBox::StandardButton>{QMessageBox::Ok});
      EXPECT_EQ(box.modality, Qt::ApplicationModal);
      EXPECT_EQ(box.format, Qt::PlainText);
    }
    EXPECT_EQ(TBoxCloser::OpenBox(), nullptr);
    EXPECT_EQ(Box("EditHopQuantity1")->Text(), c.text);
    EXPECT_EQ(Shown(), before);

    // The window takes input again, and the window is active again.
    EXPECT_TRUE(QTest::qWaitForWindowActive(view->Window()));
    boxes.shown.clear();
    TypeOver("EditHopQuantity1", "3");
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_NE(Shown().at("EditBU1"), before.at("EditBU1"));
  }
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
// before it, where the paste went, and the figure is a number.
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
      {"a line end", "1.050", 0, 5, "1.055\n", "1.055", 5},
      {"a Windows line end", "1.050", 0, 5, "1.055\r\n", "1.055", 5},
      {"two lines", "1.050", 0, 5, "1.06\n1.07\n", "1.06", 4},
      {"into the middle", "11.5", 2, 0, "2\n3", "112.5", 3},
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

TEST_F(WindowTest, AFailedCreationStillShowsTheWindowWithTheResultsNeverWritten) {
  // With a decimal comma the layout's "11.5" is no number: the first
  // calculation of the creation handler fails, before the window exists.
  SetDecimalSeparator(',');
  form = std::make_unique<TFormWortwiseMain>(nullptr);
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"'11.5' is not a valid floating point value."});
  Open();
  EXPECT_TRUE(view->Window()->isVisible());
  for (const char* name : kResultNames) {
    const bool alcohol = std::string(name) == "EditABW" || std::string(name) == "EditABV";
    EXPECT_EQ(Line(name)->text().toStdString(), alcohol ? "Edit1" : "0") << name;
  }
  EXPECT_EQ(boxes.shown.size(), 1u);
}

// ---- Result boxes: read, select and copy, never change.

TEST_F(WindowTest, ResultBoxesIgnoreTypingButCopyTheirText) {
  OpenActive();
  const Figures before = Shown();
  for (const char* name : kResultNames) {
    SCOPED_TRACE(name);
    QLineEdit* line = Line(name);
    line->setFocus();
    QTest::keyClicks(line, "9");
    QTest::keyClick(line, Qt::Key_Backspace);
    QTest::keyClick(line, Qt::Key_Delete);
    QApplication::clipboard()->setText("7");
    QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(line, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(line->text().toStdString(), before.at(name));

    QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(line, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), before.at(name));
  }
  EXPECT_EQ(Shown(), before);
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(WindowTest, TabWalksTheTablesOrder) {
  // clang-format off
  const std::vector<std::string> expected = {
      "EditHopBoilTime1", "EditHopQuantity1", "EditHopPercentAA1", "EditBU1",
      "EditHopBoilTime2", "EditHopQuantity2", "EditHopPercentAA2", "EditBU2",
      "EditHopBoilTime3", "EditHopQuantity3", "EditHopPercentAA3", "EditBU3",
      "EditHopBoilTime4", "EditHopQuantity4", "EditHopPercentAA4", "EditBU4",
      "EditTotalBU",
      "EditGrain1", "EditGrain2", "EditGrain3", "EditGrain4", "EditTotalGrain",
      "EditOG", "EditVol",
      "EditExtractWeight", "EditEfficiency",
      "EditTG", "EditABW", "EditABV",
      "EditHopBoilTime1",  // and round again
  };
  // clang-format on
  OpenActive();
  std::vector<std::string> walked = {QApplication::focusWidget()->objectName().toStdString()};
  for (std::size_t i = 1; i < expected.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    walked.push_back(QApplication::focusWidget()->objectName().toStdString());
  }
  EXPECT_EQ(walked, expected);
}

// ---- Closing.

TCloseAction g_close_action = caHide;
bool g_close_fails = false;
int g_close_runs = 0;

void RecordClose(TObject*, TObject*, TCloseAction& action) {
  ++g_close_runs;
  if (g_close_fails) throw std::runtime_error("Cannot save");
  action = g_close_action;
}

TEST_F(WindowTest, ClosingTheWindowRunsTheCloseHandlerWhichDecides) {
  struct Case {
    const char* what;
    TCloseAction action;
    bool fails;
    bool closes;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"the form's own action closes", caHide, false, true, {}},
      {"a refusal keeps the window", caNone, false, false, {}},
      {"a failing handler is shown, and the window closes", caHide, true, true, {"Cannot save."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view.reset();
    form.reset();
    boxes.shown.clear();
    Open();
    g_close_action = c.action;
    g_close_fails = c.fails;
    g_close_runs = 0;
    form->OnClose = TMethod{ToMethodCode(&RecordClose), form.get()};
    int closed = 0;
    view->SetOnClosed([&] { ++closed; });
    view->Close();
    EXPECT_EQ(g_close_runs, 1);
    EXPECT_EQ(closed, c.closes ? 1 : 0);
    EXPECT_EQ(view->Window()->isVisible(), !c.closes);
    EXPECT_EQ(boxes.Texts(), c.messages);
  }
}

}  // namespace
}  // namespace wortwise
