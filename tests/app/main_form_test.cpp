/*
 * Tests the main window end to end through FormTest: each test drives the form as a user would,
 * with clicks, keys, the check box and answered message boxes, then reads back the caption, the
 * tree through DumpTree, the listing lines and the icons. kDefaultListing and kDefaultTree hold
 * what either command shows for the initial text, so several tests compare against them after a
 * command or after a failed one. Engine state, such as assigned variables and the counter in «n :=
 * n + 1», carries from one command to the next within a test, which the expected numbers rely on.
 * TBusyProbe adds an engine function that looks at the cursor from inside an evaluation.
 */
#include "app/main_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QStyleHints>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <functional>

#include "engine/expr_library.h"
#include "tests/app/form_fixture.h"

namespace expr {
namespace {

// The default text as the window shows it after either command: the listing
// line of every node, and the tree («text#image{children}»).
const QStringList kDefaultListing = {
    "Oper: [0] otLeft,Left: 2, Right: -1",   "Data: [1] Var: abc,Left: -1, Right: 3",
    "Oper: [2] otAssign,Left: 1, Right: -1", "Oper: [3] otFunLeft,fun1,Left: 5, Right: -1",
    "Data: [4] 2,Left: -1, Right: 6",        "Oper: [5] otAdd,Left: 4, Right: 9",
    "Data: [6] 3,Left: -1, Right: -1",       "Oper: [7] otNext,Left: 9, Right: -1",
    "Data: [8] 4,Left: -1, Right: 10",       "Oper: [9] otMul,Left: 8, Right: 13",
    "Data: [10] 5,Left: -1, Right: -1",      "Oper: [11] otNext,Left: 13, Right: -1",
    "Data: [12] 6,Left: -1, Right: 14",      "Oper: [13] otSub,Left: 12, Right: -1",
    "Data: [14] 7,Left: -1, Right: -1",      "Oper: [15] otRight,Left: -1, Right: -1",
    "Oper: [16] otEnd,Left: -1, Right: -1",
};
// Only some listed nodes get a tree item: otLeft, otRight, otNext and otEnd have none, and the
// otFunLeft item holds the three argument operators as its children.
const QString kDefaultTree =
    "Expr#39{Oper: [2] otAssign#29{Data: [1] Var: abc#20, Oper: [3] otFunLeft,fun1#29{"
    "Oper: [5] otAdd#29{Data: [4] 2#20, Data: [6] 3#20}, "
    "Oper: [9] otMul#29{Data: [8] 4#20, Data: [10] 5#20}, "
    "Oper: [13] otSub#29{Data: [12] 6#20, Data: [14] 7#20}}}}";

using MainFormTest = FormTest;

// Checks the window as laid out: names, fixed size, flags, font, each control's geometry and text,
// view settings and tab order.
TEST_F(MainFormTest, ComponentsAsPlaced) {
  EXPECT_EQ(form.objectName(), "MainForm");
  EXPECT_EQ(form.windowTitle(), "MainForm");
  EXPECT_EQ(form.size(), QSize(698, 412));
  // Equal minimum and maximum sizes keep the window from being resized.
  EXPECT_EQ(form.minimumSize(), form.maximumSize());
  EXPECT_FALSE(form.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_EQ(form.font().pixelSize(), 12);
  // QFontInfo gives the family actually resolved, not the one asked for, so the check holds for
  // whatever font the platform supplies.
  const QString family = QFontInfo(form.font()).family();
  EXPECT_TRUE(QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese))
      << family;

  struct Placed {
    const char* name;
    QRect geometry;
    QString text;
  };
  const Placed placed[] = {
      {"Memo1", {8, 8, 489, 57}, "abc := fun1(2 + 3, 4 * 5, 6 - 7);"},
      {"Button1", {600, 8, 89, 25}, "Parse Tree"},
      {"ListBox1", {368, 72, 321, 329}, ""},
      {"TreeView1", {8, 72, 353, 329}, ""},
      {"Button2", {600, 40, 89, 25}, "Calc Tree"},
      {"CheckBox1", {504, 44, 89, 17}, "Merge Const"},
      {"Label1", {504, 16, 36, 12}, "Label1"},
      {"Label2", {544, 16, 36, 12}, "Label2"},
  };
  // The casts run in turn and a later match overwrites an earlier one; a widget that matches none,
  // such as TreeView1, reads as "".
  for (const Placed& p : placed) {
    const QWidget* widget = Find<QWidget>(p.name);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->geometry(), p.geometry) << p.name;
    QString text;
    if (auto* edit = qobject_cast<const QPlainTextEdit*>(widget)) text = edit->toPlainText();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget)) text = button->text();
    if (auto* label = qobject_cast<const QLabel*>(widget)) text = label->text();
    if (auto* lines = qobject_cast<const TListing*>(widget)) text = lines->PlainText();
    EXPECT_EQ(text, p.text) << p.name;
  }
  EXPECT_EQ(listing->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_FALSE(mergeConst->isChecked());
  EXPECT_EQ(tree->indentation(), 19);
  EXPECT_FALSE(tree->rootIsDecorated());
  EXPECT_EQ(tree->editTriggers(), QAbstractItemView::NoEditTriggers);
  // The tree draws its item pictures from the form's Icons1 list.
  EXPECT_EQ(tree->Images(), Find<TImageList>("Icons1"));

  // Tab order: Memo1, Button1, ListBox1, TreeView1, Button2, CheckBox1.
  const QStringList names = {"Memo1", "Button1", "ListBox1", "TreeView1", "Button2", "CheckBox1"};
  QStringList order;
  // Follows the focus chain from the text box and keeps the first visit of each listed direct
  // child; labels, inner viewports and repeats are skipped.
  for (QWidget* widget = memo; order.size() < names.size(); widget = widget->nextInFocusChain()) {
    if (widget->parent() == &form && names.contains(widget->objectName()) &&
        !order.contains(widget->objectName())) {
      order << widget->objectName();
    }
  }
  EXPECT_EQ(order, names);
}

// The colour of the pixel (x, y) of a 16 x 16 picture, counted in
// device-independent pixels whatever the picture's pixel ratio.
QColor PixelAt(const QImage& image, double x, double y) {
  // At ratio 2, the point (0, 15.5) becomes device pixel (0, 31), the bottom-left corner of a 32 x
  // 32 image; the cast truncates.
  const double ratio = image.devicePixelRatio();
  return image.pixelColor(static_cast<int>(x * ratio), static_cast<int>(y * ratio));
}

TEST_F(MainFormTest, IconsAreSixteenPixelPicturesWithTransparency) {
  const TImageList* icons = Find<TImageList>("Icons1");
  // Valid indices run from 0 to 99; the checks at the end expect null for 100 and -1.
  ASSERT_EQ(icons->Count(), 100);
  const qreal ratio = form.devicePixelRatio();
  // The ratio to expect is known only when the environment sets the scale factor; otherwise the
  // form's own ratio is taken as given.
  if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
    EXPECT_EQ(ratio, qEnvironmentVariable("QT_SCALE_FACTOR").toDouble());
  }
  for (int k = 0; k < icons->Count(); ++k) {
    const QPixmap picture = icons->Picture(k);
    // Drawn at the screen's pixel ratio, not blown up from 16 x 16.
    ASSERT_EQ(picture.deviceIndependentSize(), QSizeF(16, 16)) << k;
    ASSERT_EQ(picture.devicePixelRatio(), ratio) << k;
    const QImage image = picture.toImage();
    EXPECT_TRUE(image.hasAlphaChannel()) << k;
    EXPECT_EQ(PixelAt(image, 0, 15.5).alpha(), 0) << k;  // a transparent corner
  }
  const QImage drop = icons->Picture(TImageList::kDrop).toImage();
  const QColor dropCentre = PixelAt(drop, 8, 11);
  // The drop is expected to be mostly blue at its centre: blue exceeds red by more than 60.
  EXPECT_GT(dropCentre.blue(), dropCentre.red() + 60);
  const QImage ring = icons->Picture(TImageList::kRing).toImage();
  EXPECT_EQ(PixelAt(ring, 8, 8).alpha(), 0);  // the hole
  // Counts fully opaque pixels that read as strong red or as near white, in device pixels.
  int red = 0, white = 0;
  for (int y = 0; y < ring.height(); ++y) {
    for (int x = 0; x < ring.width(); ++x) {
      const QColor c = ring.pixelColor(x, y);
      if (c.alpha() < 255) continue;
      red += c.red() > 180 && c.green() < 80;
      white += c.red() > 240 && c.green() > 240 && c.blue() > 240;
    }
  }
  // At ratio 2 each pixel covers 4 device pixels, so the bounds become 40 instead of 10.
  const double area = ratio * ratio;  // device pixels per pixel
  EXPECT_GT(red, 10 * area);
  EXPECT_GT(white, 10 * area);
  const QImage house = icons->Picture(TImageList::kHouse).toImage();
  const QColor roof = PixelAt(house, 8, 5);
  EXPECT_GT(roof.red(), 180);
  EXPECT_LT(roof.green(), 80);
  EXPECT_TRUE(icons->Picture(100).isNull());
  EXPECT_TRUE(icons->Icon(-1).isNull());
}

// A 2x pixmap asked of the icon must be a fresh drawing at that ratio, not a scaled copy of the 16
// x 16 picture.
TEST_F(MainFormTest, IconsAreCrispOnAScreenOfTwiceTheDensity) {
  const TImageList* icons = Find<TImageList>("Icons1");
  for (const int k : {TImageList::kDrop, TImageList::kRing, TImageList::kHouse}) {
    // A 16 x 16 request at ratio 2 is expected to give 32 x 32 device pixels.
    const QPixmap sharp = icons->Icon(k).pixmap(QSize(16, 16), 2.0);
    EXPECT_EQ(sharp.devicePixelRatio(), 2.0) << k;
    ASSERT_EQ(sharp.size(), QSize(32, 32)) << k;
    const QImage image = sharp.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Both images are converted to one format first, so the comparison looks at pixels and not at
    // storage format.
    EXPECT_EQ(image, TImageList::DrawPicture(k, 2.0).toImage().convertToFormat(
                         QImage::Format_ARGB32_Premultiplied))
        << k;
    // Not the 16 x 16 picture blown up, whichever way.
    const QImage small = TImageList::DrawPicture(k, 1.0).toImage();
    // Differs from both the nearest-neighbour and the smooth enlargement of the ratio-1 drawing.
    for (const Qt::TransformationMode mode : {Qt::FastTransformation, Qt::SmoothTransformation}) {
      EXPECT_NE(image, small.scaled(32, 32, Qt::IgnoreAspectRatio, mode)
                           .convertToFormat(QImage::Format_ARGB32_Premultiplied))
          << k;
    }
  }
  // The tree's items show them at the window's ratio.
  Parse("1 + 2");
  const qreal ratio = form.devicePixelRatio();
  // Row 0 at the top level is the «Expr» item that every parse puts at the top.
  const QPixmap shown = tree->model()
                            ->index(0, 0)
                            .data(Qt::DecorationRole)
                            .value<QIcon>()
                            .pixmap(QSize(16, 16), ratio);
  EXPECT_EQ(shown.devicePixelRatio(), ratio);
  EXPECT_EQ(shown.size(), QSize(16, 16) * ratio);
}

// Parses the initial text as the window starts with it.
TEST_F(MainFormTest, ParseTreeOnTheDefaultText) {
  Click(parseButton);
  EXPECT_EQ(DumpTree(*tree), kDefaultTree);
  EXPECT_EQ(Listing(), kDefaultListing);
  const QRegularExpressionMatch match = kParseCaption.match(form.windowTitle());
  ASSERT_TRUE(match.hasMatch()) << form.windowTitle().toStdString();
  // Without Ctrl the interval holds the one-millisecond pause.
  EXPECT_GE(match.captured(1).toDouble(), 0.0009);
  // The top item is expanded after a parse, so its children are in view.
  EXPECT_TRUE(tree->isExpanded(tree->model()->index(0, 0)));
}

TEST_F(MainFormTest, CalcTreeOnTheDefaultText) {
  // Fills the listing beforehand, so the comparison below shows that Calc replaced it.
  listing->SetText("left over");
  // The test expects an empty result part for the initial text.
  EXPECT_EQ(Calc(memo->toPlainText()), "");
  EXPECT_EQ(DumpTree(*tree), kDefaultTree);
  EXPECT_EQ(Listing(), kDefaultListing);
}

TEST_F(MainFormTest, CtrlClickRepeatsTheTimedWork) {
  // Each evaluation counts: 10000 timed runs and the one that is shown.
  EXPECT_EQ(Calc("n := n + 1", Qt::ControlModifier), "10001");
  // Ctrl belongs to the click: the next plain click runs once.
  EXPECT_EQ(Calc("n := n + 1"), "10002");
  // The counter keeps its value across commands: 10002 plus 10001 runs gives 20003.
  EXPECT_EQ(Calc("n := n + 1", Qt::ControlModifier), "20003");

  // "Parse Tree" with Ctrl shows the same as without.
  memo->setPlainText(QString::fromLatin1(TMainForm::kInitialText.data()));
  // The initial text was set just before, so the shared expectations apply.
  Click(parseButton, Qt::ControlModifier);
  EXPECT_EQ(DumpTree(*tree), kDefaultTree);
  EXPECT_EQ(Listing(), kDefaultListing);
  EXPECT_TRUE(kParseCaption.match(form.windowTitle()).hasMatch());
}

// Five thousand unary minus signs nest one inside the other, one level each.
TEST_F(MainFormTest, DeeplyNestedTextIsShownToTheBottom) {
  memo->setPlainText(QString("-").repeated(5000) + "1");
  Click(parseButton);
  const auto nodes = static_cast<qsizetype>(form.Parser().Nodes().size());
  EXPECT_EQ(Listing().size(), nodes);
  const TNodeTreeModel& model = *tree->Model();
  ASSERT_EQ(model.ItemCount(), 5002);  // the top, 5000 signs and the number
  const int32_t last = model.ItemCount() - 1;
  // Depth 5001 for the number: each of the 5000 signs under the top item adds a level.
  EXPECT_EQ(model.DepthOf(last), 5001);
  EXPECT_EQ(model.Text(last), "Data: [5001] 1");
  // The number's listing line selects its item, 5001 levels down.
  ClickLine(5001);
  EXPECT_EQ(tree->CurrentItem(), last);
  EXPECT_TRUE(tree->visualRect(tree->currentIndex()).intersects(tree->viewport()->rect()));
  // The tree's selection is mirrored back: the listing selects the same node's line.
  EXPECT_EQ(listing->SelectedText(), Listing().at(5001));
  // Home climbs back to the top item.
  tree->setFocus();
  QTest::keyClick(tree, Qt::Key_Home);
  EXPECT_EQ(tree->CurrentItem(), 0);
  EXPECT_EQ(listing->SelectedText(), Listing().at(0));
}

// A line with no word boundary in the text box wraps anywhere; word wrapping
// comes back with short lines. The listing scrolls sideways to a long line's end.
TEST_F(MainFormTest, ALongUnbrokenLineWrapsAnywhere) {
  // Keeps the platform's blink time to check that it comes back once the long line is gone.
  const int blink = QGuiApplication::styleHints()->cursorFlashTime();
  ASSERT_GT(blink, 0);
  const QString letters = QString("a").repeated(TMemo::kLongLine);
  memo->setPlainText("'" + letters + "'");
  Click(parseButton);
  ASSERT_EQ(Listing().size(), 2);
  EXPECT_TRUE(Listing()[1].contains(letters));
  EXPECT_EQ(memo->wordWrapMode(), QTextOption::WrapAnywhere);
  EXPECT_EQ(QGuiApplication::styleHints()->cursorFlashTime(), 0);  // the cursor stays on
  // The listing widens beyond five pixels per letter for the long line, so it can scroll to the
  // end.
  EXPECT_GT(listing->horizontalScrollBar()->maximum(), 5 * TMemo::kLongLine);

  // Evaluating the quoted letters gives them back unchanged, so the result part has the same
  // length.
  EXPECT_EQ(Calc("'" + letters + "'").size(), letters.size());
  memo->setPlainText("1 + 2");
  Click(parseButton);
  EXPECT_EQ(memo->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
  EXPECT_EQ(QGuiApplication::styleHints()->cursorFlashTime(), blink);
  // With only short lines the listing has no sideways scrolling left.
  EXPECT_EQ(listing->horizontalScrollBar()->maximum(), 0);

  // Typed or pasted text, and its removal.
  memo->selectAll();
  // Editing alone, without a command, switches the wrapping.
  memo->insertPlainText(letters);
  EXPECT_EQ(memo->wordWrapMode(), QTextOption::WrapAnywhere);
  memo->selectAll();
  memo->insertPlainText("1");
  // Queued events run before the check, so the switch back to word wrapping is expected once they
  // have run.
  QCoreApplication::processEvents();
  EXPECT_EQ(memo->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
}

// An empty text still yields the top item and a single «Root» listing line.
TEST_F(MainFormTest, EmptyText) {
  memo->clear();
  Click(parseButton);
  EXPECT_EQ(DumpTree(*tree), "Expr#39");
  EXPECT_EQ(Listing(), QStringList("Root: [0] ,Left: 0, Right: 0"));
  EXPECT_TRUE(kParseCaption.match(form.windowTitle()).hasMatch());

  // Evaluating nothing gives an empty result part in an otherwise normal caption.
  EXPECT_EQ(Calc(""), "");
  EXPECT_TRUE(form.windowTitle().startsWith("Result: , Use Time: "));
  EXPECT_EQ(Listing(), QStringList("Root: [0] ,Left: 0, Right: 0"));
}

// An assignment made by Calc stays for later commands; a variable never assigned reads as empty.
TEST_F(MainFormTest, VariablesPersistAcrossCommands) {
  EXPECT_EQ(Calc("abc := 5"), "5");
  memo->setPlainText("x := 1");
  Click(parseButton);  // parsing alone assigns nothing
  EXPECT_EQ(Calc("abc"), "5");
  EXPECT_EQ(Calc("x"), "");
  EXPECT_TRUE(form.windowTitle().startsWith("Result: , Use Time: "));
}

// The application adds the maths library at start.
TEST_F(MainFormTest, MathsLibraryIsThere) {
  // sqrt(16) is 4 and max(1, 7, 3) is 7, so the sum is 11.
  EXPECT_EQ(Calc("sqrt(16) + max(1, 7, 3)"), "11");
  // len('中文') counts two characters, and || joins it with upper('x') to give "2X".
  EXPECT_EQ(Calc(QString::fromUtf8("len('中文') || upper('x')")), "2X");
}

TEST_F(MainFormTest, MultiLineTextAndChineseNames) {
  // Lines reach the engine joined by CR LF, which the lexer reads as blanks.
  EXPECT_EQ(Calc(QString::fromUtf8("变量 :=\n 2 +\n 3")), "5");
  // The Chinese variable name comes through to the listing unchanged.
  EXPECT_EQ(Listing().at(1), QString::fromUtf8("Data: [1] Var: 变量,Left: -1, Right: 4"));
  EXPECT_EQ(Calc(QString::fromUtf8("变量 * 2")), "10");
  EXPECT_EQ(Calc(QString::fromUtf8("'中文'")), QString::fromUtf8("中文"));
  // A string constant lists with its index first, «[1] Data:», unlike a number's «Data: [1]».
  EXPECT_EQ(Listing().at(1), QString::fromUtf8("[1] Data: 中文,Left: -1, Right: -1"));
}

TEST_F(MainFormTest, MergeConstFoldsBeforeTheTimedRuns) {
  // Reads the merged flag on node 0 of the parser's most recent node list.
  const auto rootMerged = [&] { return (form.Parser().Nodes().at(0).Flags & nfMerged) != 0; };
  // Runs with the box off, then on, each time with a plain and a Ctrl click.
  for (const bool merge : {false, true}) {
    mergeConst->setChecked(merge);
    EXPECT_EQ(Calc("2 * 3 + 4"), "10");
    EXPECT_EQ(rootMerged(), merge);
    EXPECT_EQ(Calc("2 * 3 + 4", Qt::ControlModifier), "10");
    EXPECT_EQ(rootMerged(), merge);
    // "Parse Tree" never merges.
    Click(parseButton);
    EXPECT_FALSE(rootMerged());
  }
  // A variable is never folded: every timed run assigns again.
  EXPECT_EQ(Calc("n := n + 1", Qt::ControlModifier), "10001");
}

// The shown evaluation of 'abc' * 2 fails only after the tree and listing were drawn.
TEST_F(MainFormTest, EvaluationErrorShowsAMessageAndTheWindowGoesOn) {
  memo->setPlainText("'abc' * 2");
  const QString message = ClickExpectingError(calcButton);
  EXPECT_TRUE(message.startsWith("Could not convert variant of type (String)"))
      << message.toStdString();
  // The tree and listing were shown before the final evaluation failed; the caption stays.
  EXPECT_EQ(DumpTree(*tree), "Expr#39{Oper: [2] otMul#29{[1] Data: abc#20, Data: [3] 2#20}}");
  // The listing holds four lines for «'abc' * 2».
  EXPECT_EQ(Listing().size(), 4);
  EXPECT_EQ(form.windowTitle(), "MainForm");

  // Failing in the timed runs, before the rendering: tree and listing as they were.
  memo->setPlainText("1 \\ 0");
  // With Ctrl the failure happens in the timed runs, before anything is drawn.
  EXPECT_EQ(ClickExpectingError(calcButton, Qt::ControlModifier), "Division by zero");
  EXPECT_EQ(DumpTree(*tree), "Expr#39{Oper: [2] otMul#29{[1] Data: abc#20, Data: [3] 2#20}}");
  // The listing ends up empty while the tree keeps the previous text's items.
  EXPECT_EQ(listing->PlainText(), "");
  EXPECT_EQ(form.windowTitle(), "MainForm");

  // After both failures the window still evaluates normally.
  EXPECT_EQ(Calc("1 + 2"), "3");
}

// The first parse sets the tree, listing and caption that the failed commands must leave alone.
TEST_F(MainFormTest, TextOutsideCodePage936StopsTheCommand) {
  Click(parseButton);
  const QString caption = form.windowTitle();
  memo->setPlainText(QString::fromUtf8("x := '\xF0\x9F\x98\x80'"));  // an emoji
  for (QPushButton* button : {parseButton, calcButton}) {
    const QString message = ClickExpectingError(button);
    // The message names the code point and shows the character itself.
    EXPECT_TRUE(message.contains("U+1F600")) << message.toStdString();
    EXPECT_TRUE(message.contains(QString::fromUtf8("\xF0\x9F\x98\x80")));
    EXPECT_EQ(DumpTree(*tree), kDefaultTree);
    EXPECT_EQ(Listing(), kDefaultListing);
    EXPECT_EQ(form.windowTitle(), caption);
  }
  EXPECT_EQ(Calc("x"), "");  // nothing was assigned
}

// Cycles the focus through several controls; each key must run its command without moving the
// focus.
TEST_F(MainFormTest, FunctionKeysRunTheCommandsFromAnywhereInTheWindow) {
  Activate();
  memo->setPlainText("n := n + 1");
  struct Case {
    QWidget* focus;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QString result;  // the caption's result; "" for "Parse Tree", which evaluates nothing
  };
  const Case cases[] = {
      {memo, Qt::Key_F5, Qt::NoModifier, "1"},
      {tree, Qt::Key_F6, Qt::NoModifier, ""},
      {listing, Qt::Key_F5, Qt::ControlModifier, "10002"},  // timed 10000 times, as a Ctrl-click
      {mergeConst, Qt::Key_F6, Qt::ControlModifier, ""},
      {parseButton, Qt::Key_F5, Qt::NoModifier, "10003"},
      {memo, Qt::Key_F6, Qt::NoModifier, ""},
  };
  for (const Case& c : cases) {
    c.focus->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), c.focus);
    // Resets the caption and clears the listing, so each case shows only its own command's output.
    form.setWindowTitle("MainForm");
    listing->Clear();
    QTest::keyClick(form.windowHandle(), c.key, c.modifiers);
    const QString title = form.windowTitle();
    if (c.result.isEmpty()) {
      EXPECT_TRUE(kParseCaption.match(title).hasMatch()) << title;
    } else {
      EXPECT_EQ(kCalcCaption.match(title).captured(1), c.result) << title;
    }
    EXPECT_EQ(QApplication::focusWidget(), c.focus) << c.focus->objectName();
    EXPECT_EQ(Listing().size(), 6);  // the command ran whole: the listing of «n := n + 1»
  }
  // The buttons tell their keys.
  EXPECT_TRUE(parseButton->toolTip().contains("F6")) << parseButton->toolTip();
  EXPECT_TRUE(parseButton->toolTip().contains("Ctrl+F6")) << parseButton->toolTip();
  EXPECT_TRUE(calcButton->toolTip().contains("F5")) << calcButton->toolTip();
  EXPECT_TRUE(calcButton->toolTip().contains("Ctrl+F5")) << calcButton->toolTip();
}

// Return, Enter and Space each press whichever button has the focus.
TEST_F(MainFormTest, ReturnOrEnterPressesTheFocusedButton) {
  Activate();
  memo->setPlainText("2 * 3");
  struct Case {
    QPushButton* button;
    Qt::Key key;
    const QRegularExpression& caption;
  };
  const Case cases[] = {
      {parseButton, Qt::Key_Return, kParseCaption}, {parseButton, Qt::Key_Enter, kParseCaption},
      {calcButton, Qt::Key_Return, kCalcCaption},   {calcButton, Qt::Key_Enter, kCalcCaption},
      {parseButton, Qt::Key_Space, kParseCaption},  {calcButton, Qt::Key_Space, kCalcCaption},
  };
  for (const Case& c : cases) {
    c.button->setFocus();
    form.setWindowTitle("MainForm");
    QTest::keyClick(form.windowHandle(), c.key);
    EXPECT_TRUE(c.caption.match(form.windowTitle()).hasMatch())
        << c.button->text() << " key " << c.key << ": " << form.windowTitle();
    // Pressing a button by key leaves the focus on that button.
    EXPECT_EQ(QApplication::focusWidget(), c.button);
  }
  // The last case pressed Calc Tree with Space, so the caption holds 2 * 3.
  EXPECT_EQ(kCalcCaption.match(form.windowTitle()).captured(1), "6");
}

// A function "busy()" that counts its calls with and without the busy cursor up.
class TBusyProbe : public TExprLibrary {
 public:
  TBusyProbe() {
    AddFunction("busy", 1);
    AddExprLibrary(*this);
  }
  // Counts the call as Busy when the override cursor is the wait cursor, else as Plain, and
  // returns the Busy count, which then shows in the caption.
  void DoFunction(TExprParser&, int32_t, const TArgList&, int32_t, Variant& result) override {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    ++(cursor != nullptr && cursor->shape() == Qt::WaitCursor ? Busy : Plain);
    result = Variant::FromInt(Busy);
  }
  int Busy = 0;
  int Plain = 0;
};

TEST_F(MainFormTest, BusyCursorWhileTheTimedRunsBlockTheWindow) {
  TBusyProbe probe;
  // Only the timed runs have the wait cursor up: 10000 busy calls, and the shown run counts once
  // as plain.
  EXPECT_EQ(Calc("busy()", Qt::ControlModifier), "10000");  // the shown run is not timed
  EXPECT_EQ(probe.Busy, 10000);
  EXPECT_EQ(probe.Plain, 1);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  // A plain click adds no timed runs, so only the plain count grows.
  EXPECT_EQ(Calc("busy()"), "10000");
  EXPECT_EQ(probe.Busy, 10000);
  EXPECT_EQ(probe.Plain, 2);

  memo->setPlainText("busy()");
  // Checks that a Ctrl click on Parse Tree leaves no override cursor behind.
  Click(parseButton, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  // An error in the timed runs: the cursor is back before the message shows.
  memo->setPlainText("busy() \\ 0");
  // Set from inside the message box callback, so it records the cursor while the box is up.
  bool busyWithMessage = true;
  EXPECT_EQ(
      ClickExpectingError(calcButton, Qt::ControlModifier,
                          [&] { busyWithMessage = QGuiApplication::overrideCursor() != nullptr; }),
      "Division by zero");
  EXPECT_FALSE(busyWithMessage);
  // One more busy call: the first timed run calls busy() and then fails on the division, which
  // stops the rest.
  EXPECT_EQ(probe.Busy, 10001);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace expr
