#include "app/main_form.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLocale>
#include <QScreen>
#include <QShortcut>
#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "app/application.h"
#include "base/clock.h"
#include "base/cp936.h"
#include "base/variant.h"
#include "engine/diagnostics.h"
#include "front/timing.h"

namespace expr {

namespace {

// A 12-pixel font that shows Chinese text: SimSun where it is installed,
// otherwise a common font for Simplified Chinese, otherwise any installed
// font for it, preferring one that has Latin letters of its own.
QFont ChineseFont() {
  const QStringList installed = QFontDatabase::families();
  const QStringList preferred = {
      "SimSun", "宋体", "NSimSun", "Noto Sans CJK SC", "Source Han Sans SC", "WenQuanYi Micro Hei"};
  QString family;
  for (const QString& name : preferred) {
    if (installed.contains(name, Qt::CaseInsensitive)) {
      family = name;
      break;
    }
  }
  if (family.isEmpty()) {
    const QStringList chinese = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    for (const QString& name : chinese) {
      if (QFontDatabase::writingSystems(name).contains(QFontDatabase::Latin)) {
        family = name;
        break;
      }
    }
    if (family.isEmpty() && !chinese.isEmpty()) family = chinese.first();
  }
  QFont font = QGuiApplication::font();
  if (!family.isEmpty()) font.setFamily(family);
  font.setPixelSize(12);
  return font;
}

TMemo* NewMemo(QWidget* parent, const char* name) {
  auto* memo = new TMemo(parent);
  memo->setObjectName(name);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  memo->setTabChangesFocus(true);
  return memo;
}

// Ctrl as it was for the input event being handled, not as the keyboard is now.
bool CtrlHeld() {
  return QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier);
}

// The busy cursor over every window of the program while the object lives.
class TBusyCursor {
 public:
  TBusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TBusyCursor() { QGuiApplication::restoreOverrideCursor(); }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};

// `key` and Ctrl+`key` press `button` from anywhere in its window: the click
// handler then sees Ctrl as it sees it for a Ctrl-click. Return and Enter
// press the button while it has the focus. The tooltip tells the keys.
void AddKeys(QPushButton* button, Qt::Key key, const QString& repeatedWork) {
  const QKeySequence plain(key);
  const QKeySequence withCtrl(Qt::CTRL | key);
  auto* shortcut = new QShortcut(button->window());
  shortcut->setKeys({plain, withCtrl});
  shortcut->setContext(Qt::WindowShortcut);
  QObject::connect(shortcut, &QShortcut::activated, button, &QPushButton::click);
  button->setAutoDefault(true);
  button->setToolTip(QStringLiteral("%1 (%2)\n%3 or Ctrl+click: %4 10000 times, timed")
                         .arg(button->text(), plain.toString(QKeySequence::NativeText),
                              withCtrl.toString(QKeySequence::NativeText), repeatedWork));
}

// The seconds of a timing as the caption shows them, with the user's decimal point.
QString Seconds(const TTiming& timing) {
  QString text = QString::fromStdString(timing.Seconds());
  text.replace(QLatin1Char('.'), QLocale().decimalPoint());
  return text;
}

// A command's timed work: `work` with the busy cursor when Ctrl is held,
// otherwise a pause of a millisecond (the caption then shows about 0.001 s).
template <typename Work>
TTiming TimedWork(Work work) {
  if (CtrlHeld()) {
    const TBusyCursor busy;
    return work();
  }
  TTiming timing;
  timing.Frequency = PerfFrequency();
  timing.Start = PerfCounter();
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  timing.End = PerfCounter();
  return timing;
}

// Texts of this many bytes and more take the engine and the rendering long
// enough to show the busy cursor for the whole command.
constexpr size_t kLongText = 50000;

}  // namespace

TMainForm::TMainForm(QWidget* parent) : QWidget(parent) {
  setObjectName("MainForm");
  setWindowTitle("MainForm");
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(698, 412);
  setFont(ChineseFont());
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);

  Memo1 = NewMemo(this, "Memo1");
  Memo1->setGeometry(8, 8, 489, 57);
  Memo1->setPlainText(QString::fromLatin1(kInitialText.data(), kInitialText.size()));

  Button1 = new QPushButton("Parse Tree", this);
  Button1->setObjectName("Button1");
  Button1->setGeometry(600, 8, 89, 25);

  ListBox1 = new TListing(this);
  ListBox1->setObjectName("ListBox1");
  ListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  ListBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  ListBox1->setGeometry(368, 72, 321, 329);

  Icons1 = new TImageList(this);
  Icons1->setObjectName("Icons1");

  TreeView1 = new TTreeView(this);
  TreeView1->setObjectName("TreeView1");
  TreeView1->setGeometry(8, 72, 353, 329);
  TreeView1->SetImages(Icons1);

  Button2 = new QPushButton("Calc Tree", this);
  Button2->setObjectName("Button2");
  Button2->setGeometry(600, 40, 89, 25);

  CheckBox1 = new QCheckBox("Merge Const", this);
  CheckBox1->setObjectName("CheckBox1");
  CheckBox1->setGeometry(504, 44, 89, 17);

  Label1 = new QLabel("Label1", this);
  Label1->setObjectName("Label1");
  Label1->setGeometry(504, 16, 36, 12);

  Label2 = new QLabel("Label2", this);
  Label2->setObjectName("Label2");
  Label2->setGeometry(544, 16, 36, 12);

  setTabOrder(Memo1, Button1);
  setTabOrder(Button1, ListBox1);
  setTabOrder(ListBox1, TreeView1);
  setTabOrder(TreeView1, Button2);
  setTabOrder(Button2, CheckBox1);

  connect(Button1, &QPushButton::clicked, this, [this] { RunGuarded([this] { Button1Click(); }); });
  connect(Button2, &QPushButton::clicked, this, [this] { RunGuarded([this] { Button2Click(); }); });
  AddKeys(Button1, Qt::Key_F6, QStringLiteral("parse"));
  AddKeys(Button2, Qt::Key_F5, QStringLiteral("evaluate"));
  FSelection = new TNodeSelection(Memo1, TreeView1, ListBox1, this);

  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }

  FormCreate();
}

TMainForm::~TMainForm() = default;

void TMainForm::FormCreate() {
  FParser = std::make_unique<TExprParser>();
}

std::string TMainForm::MemoText() const {
  QString text = Memo1->toPlainText();
  text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  try {
    return Utf8ToCp936(text.toStdString());
  } catch (const Exception& e) {
    throw EWindowError(e.Message());
  }
}

void TMainForm::ShowListing(std::string_view source, const TExprNodes& nodes) {
  ListBox1->SetText(ListingText(source, nodes));
}

std::vector<TMainForm::TSourcePlace> TMainForm::Findings() const {
  std::vector<TSourcePlace> findings;
  for (TDiagnostic& finding : FParser->Diagnose())
    findings.push_back({finding.Position, finding.Length, std::move(finding.Message)});
  return findings;
}

void TMainForm::ShowFindings(std::string_view source, const std::vector<TSourcePlace>& findings) {
  const TSourceMap map(source);
  std::vector<TMemo::TMark> marks;
  marks.reserve(findings.size());
  for (const TSourcePlace& finding : findings) {
    const int32_t begin = finding.Pos - 1;
    marks.push_back(
        {map.CharSpan({begin, begin + std::max(finding.Len, 0)}), Cp936ToQString(finding.Note)});
  }
  Memo1->SetMarks(marks);
}

void TMainForm::SelectErrorNode(std::string_view source, const Exception& error) {
  if (error.Position() < 1) return;
  const int32_t begin = error.Position() - 1;
  FSelection->SelectNodeAt(source, FParser->Nodes(), {begin, begin + std::max(error.Length(), 0)});
}

void TMainForm::Button1Click() {
  // Encoded before anything changes, so that text the engine cannot hold
  // stops the command with the window as it was.
  const std::string s = MemoText();
  std::optional<TBusyCursor> busy;
  if (s.size() >= kLongText) busy.emplace();
  ListBox1->Clear();
  FParser->SetText(s);

  const TTiming timing = TimedWork([this] { return TimeParses(*FParser, kRepeatCount); });

  FParser->Parse();
  ShowFindings(s, Findings());
  const TExprNodes& nodes = FParser->Nodes();
  TExprShow::ShowTree(s, TreeView1, nodes);
  ShowListing(s, nodes);
  FSelection->Shown(s, nodes);
  setWindowTitle(ParseCaption(Seconds(timing)));
}

void TMainForm::Button2Click() {
  const std::string s = MemoText();
  std::optional<TBusyCursor> busy;
  if (s.size() >= kLongText) busy.emplace();
  try {
    ListBox1->Clear();
    FParser->SetText(s);
    FParser->Parse();
    ShowFindings(s, Findings());
    if (CheckBox1->isChecked()) FParser->MergeConst();

    const TTiming timing = TimedWork([this] { return TimeCalcs(*FParser, kRepeatCount); });

    const TExprNodes& nodes = FParser->Nodes();
    TExprShow::ShowTree(s, TreeView1, nodes);
    ShowListing(s, nodes);
    FSelection->Shown(s, nodes);

    Variant value;
    FParser->Calc(value);
    const QString result = Cp936ToQString(value.AsString());
    setWindowTitle(CalcCaption(result, Seconds(timing)));
  } catch (const Exception& error) {
    // The message box stays the application's; the window shows where.
    SelectErrorNode(s, error);
    throw;
  }
}

}  // namespace expr
