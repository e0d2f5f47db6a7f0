// The cleaning window's rows, cards, scan, texts and check boxes.
#include "dovrel/clean/ui/CleanWindow.h"

#include "dovrel/core/base/MemoryRelease.h"
#include "dovrel/clean/CleanPaths.h"
#include "dovrel/clean/RuleResolver.h"
#include "dovrel/clean/ui/CleanWorker.h"
#include "platform/gui/DialogKeys.h"
#include "platform/gui/fit/WindowFitter.h"
#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/core/service/ServiceClient.h"
#include "dovrel/core/screens/FreePlacement.h"
#include "platform/fs/KnownFolders.h"
#include "platform/fs/Paths.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using dvclean::CleanRule;
using dvclean::CleanRuleResult;

namespace {

// The rule table carries its texts in both languages; the English ones serve an English interface.
bool englishRuleTexts()
{
    // The translation itself tells the language: an English catalogue turns the marker "zh" into
    // "en", and without a translation tr() returns "zh" unchanged.
    return CleanWindow::tr("zh", "language of the interface") == QLatin1String("en");
}

} // namespace

// Prefers the title in the interface language, then the other language, then the id, so a row
// keeps a readable name even when the rule table lacks a text.
QString cleanRuleTitle(const CleanRule &rule)
{
    const QString &first = englishRuleTexts() ? rule.title_en : rule.title_zh;
    const QString &second = englishRuleTexts() ? rule.title_zh : rule.title_en;
    if (!first.isEmpty()) {
        return first;
    }
    return second.isEmpty() ? rule.id : second;
}

namespace {

// Falls back to the other language in both directions; the result is empty when the rule has no
// note at all.
QString ruleNote(const CleanRule &rule)
{
    if (englishRuleTexts() && !rule.note_en.isEmpty()) {
        return rule.note_en;
    }
    return rule.note_zh.isEmpty() ? rule.note_en : rule.note_zh;
}

// Where the service looks for a machine rule's base: the Windows and
// program-data folders the environment names, else below the machine state folder.
QString machineBaseFolder(const QString &base)
{
    // Base names are matched without regard to case or surrounding spaces.
    const QString b = base.trimmed().toUpper();
    if (b == QLatin1String("WINDIR")) {
        const QString named = qEnvironmentVariable("SystemRoot");
        // A missing or relative SystemRoot is not used, since a relative path would be resolved
        // against the working directory.
        return QDir::isAbsolutePath(named) ? named
                                           : QString::fromStdString(
                                                 platform::joinPath(platform::machineStateDir(), "Windows"));
    }
    if (b == QLatin1String("PROGRAMDATA")) {
        const QString named = qEnvironmentVariable("ProgramData");
        return !named.isEmpty() ? named : QString::fromStdString(platform::machineStateDir());
    }
    return dvclean::baseFolder(base);
}

// A rule over folders of which none exists here (the Windows folder, say):
// nothing to measure and nothing to ask the service for.
bool ruleAbsentHere(const CleanRule &rule)
{
    // Special rules and rules without roots name no folder to look for, so they are not judged
    // absent and go on to the scan.
    if (!rule.special.isEmpty() || rule.roots.isEmpty()) {
        return false;
    }
    if (rule.scope != QLatin1String("machine")) {
        // User rules go through the same resolver as the scan, so both agree on what exists.
        return dvclean::resolveRule(rule).paths.isEmpty();
    }
    for (const dvclean::CleanRuleRoot &root : rule.roots) {
        const QString folder = machineBaseFolder(root.base);
        if (folder.isEmpty()) {
            continue;
        }
        QString relative = root.path;
        relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // A single existing root is enough to keep the rule: with two roots and one of them on
        // disk the result is false. An empty relative path tests the base folder itself.
        if (QFileInfo::exists(relative.isEmpty() ? folder : folder + QLatin1Char('/') + relative)) {
            return false;
        }
    }
    return true;
}

// A made-up rule that gives the AI agents row its title and note. It has no roots, targets or
// special handler; the row opens a dialog instead of being scanned.
CleanRule agentRule()
{
    CleanRule rule;
    rule.id = QStringLiteral("ui.agent");
    rule.group = QStringLiteral("agent");
    rule.title_zh = CleanWindow::tr("智能体数据");
    rule.title_en = QStringLiteral("AI agents");
    rule.note_zh = CleanWindow::tr("豆包 / OpenCode / WorkBuddy 等；点「管理」查看占用和可清理项");
    rule.note_en = QStringLiteral("Doubao / OpenCode / WorkBuddy ...");
    rule.scope = QStringLiteral("user");
    rule.risk = QStringLiteral("low");
    return rule;
}

// One machine rule through the service (scan side).
CleanRuleResult scanMachineRule(const CleanRule &rule, bool *needsService)
{
    CleanRuleResult result;
    result.id = rule.id;
    result.title = cleanRuleTitle(rule);
    *needsService = false;
    // Without the service nothing is measured. The flag is reported apart from the error text
    // because such a row can still be ticked, unlike one with an ordinary error.
    if (!probeService()) {
        result.errors << CleanWindow::tr("需要启动Dovrel服务");
        *needsService = true;
        return result;
    }
    if (rule.special == QLatin1String("winsxs")) {
        const ServiceReply reply = serviceRequest("clean.winsxs.analyze", Json::Value(Json::objectValue), 180000);
        if (reply.ok) {
            result.bytes = reply.data.get("reclaimable_bytes", 0).asInt64();
            result.files = reply.data.get("reclaimable_packages", 0).asInt64();
            // An analysis that finds nothing still leaves a text, which updateRowView() appends to
            // the note.
            if (result.bytes == 0) {
                result.errors << CleanWindow::tr("DISM 未发现可回收组件");
            }
        } else if (reply.err == 50) {
            result.errors << CleanWindow::tr("DISM 无法分析可回收大小（错误 50），仍可尝试清理");
        } else {
            result.errors << reply.toText();
        }
        return result;
    }
    Json::Value args(Json::objectValue);
    args["rules"] = Json::Value(Json::arrayValue);
    // One rule per request, which is why the first element of the returned list is the answer to
    // it.
    args["rules"].append(rule.id.toStdString());
    args["budget_ms"] = 30000;
    const ServiceReply reply = serviceRequest("clean.scan", args, 60000);
    if (!reply.ok) {
        result.errors << reply.toText();
        return result;
    }
    const Json::Value &list = reply.data["rules"];
    // A successful reply without a usable list leaves the result at zero bytes and without errors.
    if (list.isArray() && list.size() > 0) {
        result = CleanWindow::parseServiceCleanResult(rule, list[0]);
    }
    return result;
}

// Runs on the worker thread with its own copy of the rules and does not touch the window directly:
// results travel as calls posted to the GUI thread. The index in each call is the row number, so
// `rules` must have the order of the window's rows.
void runScan(QPointer<CleanWindow> window, std::shared_ptr<dvclean::CancelToken> token, QVector<CleanRule> rules)
{
    // Cancelling is noticed between rules here; the token also goes to runRule() for the rule in
    // progress.
    for (int i = 0; i < rules.size() && !token->cancel.load(); ++i) {
        const CleanRule &rule = rules[i];
        CleanRuleResult result;
        bool needsService = false;
        if (rule.group == QLatin1String("browser") || rule.group == QLatin1String("agent")) {
            // Measured in their own dialogs.
        } else if (ruleAbsentHere(rule)) {
            // Posted ahead of onRowScanned() for the same row, because that call draws the row and
            // has to find the absent flag already set.
            postToGui(window, [i](CleanWindow *w) { w->onRowAbsent(i); });
        } else if (rule.scope == QLatin1String("machine")) {
            result = scanMachineRule(rule, &needsService);
        } else {
            dvclean::CleanOptions options;
            options.budget_ms = 6000;
            options.max_samples = 20;
            // Measures without deleting. The other options limit the rule to 6000 ms and 20
            // samples.
            options.apply = false;
            result = dvclean::runRule(dvclean::resolveRule(rule), token.get(), options);
        }
        // Sent for each row visited, also for browser, agent and absent rows with their empty
        // result; without it they would not be handled as scanned.
        postToGui(window, [i, result, needsService](CleanWindow *w) { w->onRowScanned(i, result, needsService); });
    }
    // Posted after a cancelled loop as well, since onScanFinished() is what ends the scanning
    // state and enables the buttons again.
    postToGui(window, [](CleanWindow *w) { w->onScanFinished(); });
}

} // namespace

// Converts one rule's element of a service reply. The id and title come from the local rule, so
// even a malformed element gives a result that can be shown.
CleanRuleResult CleanWindow::parseServiceCleanResult(const CleanRule &rule, const Json::Value &element)
{
    CleanRuleResult r;
    r.id = rule.id;
    r.title = cleanRuleTitle(rule);
    if (!element.isObject()) {
        return r;
    }
    // A missing member or one of another type counts as 0, so a reply without some counters still
    // works. The flags below read as false in the same way.
    auto num = [&element](const char *key) -> std::int64_t {
        const Json::Value &v = element[key];
        return v.isNumeric() ? v.asInt64() : 0;
    };
    auto flag = [&element](const char *key) {
        const Json::Value &v = element[key];
        return v.isBool() && v.asBool();
    };
    r.bytes = num("bytes");
    r.files = num("files");
    r.removed_bytes = num("removed_bytes");
    r.removed_files = num("removed_files");
    r.skip_in_use = num("skip_in_use");
    r.skip_denied = num("skip_denied");
    r.skip_reparse = num("skip_reparse");
    r.skip_old = num("skip_old");
    r.skip_other = num("skip_other");
    r.partial = flag("partial");
    r.timed_out = flag("timed_out");
    return r;
}

CleanWindow::CleanWindow()
    : QWidget(nullptr)
{
    releaseMemoryAfterClose(this); // what it built goes back to the system once it closes
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground, true);
    // Closing merely hides the window; the object with its rows and results stays for the next
    // opening.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(tr("系统清理"));
    scale = ScreenList::instance().primaryScale();
    // The scale multiplies the measures passed through px(); with 0 the whole layout would
    // collapse.
    if (scale <= 0) {
        scale = 1.0;
    }
    // The order matters: buildRows() sizes rowWidgets, buildLayout() creates the container for the
    // cards, and buildCard() needs both. The focus chain then needs the finished controls, and the
    // two updates write to labels and buttons that must exist.
    buildRows();
    buildLayout();
    for (int i = 0; i < rows.size(); ++i) {
        buildCard(i);
    }
    orderFocusChain();
    applyStyle();
    updateSummary();
    updateButtons();
    // Stays at (0, 0) when no screen is marked as primary.
    QPoint primaryCentre;
    for (const ScreenInfo &screen : ScreenList::instance().screens()) {
        if (screen.primary) {
            primaryCentre = screen.workRect.center();
        }
    }
    // It wants its whole size (a screen too small for it shows it cut).
    resize(sizeWithinWorkArea(QSize(px(780), px(700)), primaryCentre));
    // Keeps the wanted size, although the resize above may have been cut down to the work area.
    fullSize = QSize(px(780), px(700));
}

CleanWindow::~CleanWindow() = default;

// Turns a design measure into pixels for the screen scale, rounded to the nearest: 14 at a scale
// of 1.25 is 17.5 and gives 18.
int CleanWindow::px(double base) const
{
    return qRound(base * scale);
}

void CleanWindow::buildRows()
{
    const QByteArray file = qgetenv("DOVREL_CLEAN_RULES");
    // The environment may name another rules file; otherwise the built-in rules are loaded.
    const dvclean::CleanRuleSet set =
        file.isEmpty() ? dvclean::loadBuiltinRules() : dvclean::loadRulesFile(QString::fromLocal8Bit(file));
    int lastBrowser = -1;
    for (const CleanRule &rule : set.rules) {
        CleanRow row;
        row.rule = rule;
        row.isBrowser = rule.group == QLatin1String("browser");
        if (row.isBrowser) {
            lastBrowser = rows.size();
        }
        rows.append(row);
    }
    CleanRow agent;
    agent.rule = agentRule();
    agent.isAgent = true;
    // The agent row goes right behind the last browser rule: with browsers at 2 and 3 it becomes
    // row 4. Without browser rules it goes to the end. Inserting shifts later rows, so it must
    // happen before an index is handed to a card or a scan.
    rows.insert(lastBrowser >= 0 ? lastBrowser + 1 : rows.size(), agent);
    // Rows and widgets are parallel vectors joined by index alone; they must keep the same length
    // and order.
    rowWidgets.resize(rows.size());
}

void CleanWindow::buildLayout()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    rootHost = new QWidget(this);
    rootHost->setObjectName(QStringLiteral("CleanRootHost"));
    rootHost->setAttribute(Qt::WA_TranslucentBackground, true);
    outer->addWidget(rootHost);
    auto *root = new QVBoxLayout(rootHost);
    root->setContentsMargins(px(22), px(14), px(22), px(14));
    root->setSpacing(px(10));

    auto *header = new QHBoxLayout;
    header->setSpacing(px(6));
    titleLabel = new QLabel(tr("系统清理"), rootHost);
    titleLabel->setObjectName(QStringLiteral("CleanTitle"));
    QFont titleFont = font();
    titleFont.setPixelSize(px(17));
    titleFont.setBold(true);
    titleLabel->setFont(titleFont);
    rescanButton = new QPushButton(tr("重新扫描"), rootHost);
    closeButton = new QPushButton(QStringLiteral("×"), rootHost);
    closeButton->setObjectName(QStringLiteral("CleanClose"));
    closeButton->setFixedSize(px(28), px(28));
    // The header row and the margin above it: what another window keeps clear of.
    platform::setWindowTitleBandHeight(this, px(14) + px(28) + px(4));
    header->addWidget(titleLabel);
    header->addStretch();
    header->addWidget(rescanButton);
    header->addWidget(closeButton);
    root->addLayout(header);

    summaryLabel = new QLabel(rootHost);
    summaryLabel->setObjectName(QStringLiteral("CleanSummary"));
    QFont summaryFont = font();
    summaryFont.setPixelSize(px(30));
    summaryFont.setBold(true);
    summaryLabel->setFont(summaryFont);
    root->addWidget(summaryLabel);
    subLabel = new QLabel(rootHost);
    subLabel->setObjectName(QStringLiteral("CleanSub"));
    root->addWidget(subLabel);

    scrollArea = new QScrollArea(rootHost);
    scrollArea->setWidgetResizable(true);
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->viewport()->setAutoFillBackground(false);
    scrollArea->setFocusPolicy(Qt::NoFocus); // Tab goes to the cards; the area follows
    // Created without a parent because setWidget() below hands it to the scroll area, which then
    // owns it.
    rowsWidget = new QWidget;
    rowsWidget->setObjectName(QStringLiteral("CleanRows"));
    rowsWidget->setAttribute(Qt::WA_TranslucentBackground, true);
    rowsLayout = new QVBoxLayout(rowsWidget);
    rowsLayout->setContentsMargins(0, 0, px(6), 0);
    rowsLayout->setSpacing(px(8));
    // The stretch stays the last item and pushes the cards to the top; buildCard() relies on it
    // when inserting.
    rowsLayout->addStretch();
    scrollArea->setWidget(rowsWidget);
    root->addWidget(scrollArea, 1);

    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(px(4));
    selectAllButton = new QPushButton(tr("全选"), rootHost);
    invertButton = new QPushButton(tr("反选"), rootHost);
    previewButton = new QPushButton(tr("查看将删除的内容"), rootHost);
    cleanButton = new QPushButton(tr("立即清理"), rootHost);
    cleanButton->setObjectName(QStringLiteral("CleanPrimary"));
    bottom->addWidget(selectAllButton);
    bottom->addWidget(invertButton);
    bottom->addStretch();
    bottom->addWidget(previewButton);
    bottom->addWidget(cleanButton);
    root->addLayout(bottom);
    statusLabel = new QLabel(rootHost);
    statusLabel->setObjectName(QStringLiteral("CleanStatus"));
    root->addWidget(statusLabel);

    for (QPushButton *b : {rescanButton, closeButton, selectAllButton, invertButton, previewButton, cleanButton}) {
        b->setCursor(Qt::PointingHandCursor);
    }
    connect(rescanButton, &QPushButton::clicked, this, &CleanWindow::startScan);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    platform::markTitleBandButton(closeButton);
    // Escape closes the window as its close button does.
    platform::closeOnEscape(this);
    connect(selectAllButton, &QPushButton::clicked, this, &CleanWindow::selectAll);
    connect(invertButton, &QPushButton::clicked, this, &CleanWindow::invertSelection);
    connect(previewButton, &QPushButton::clicked, this, &CleanWindow::showPreview);
    connect(cleanButton, &QPushButton::clicked, this, &CleanWindow::onCleanClicked);
}

void CleanWindow::buildCard(int index)
{
    CleanRow &row = rows[index];
    if (row.isBrowser) {
        if (firstBrowserRow >= 0) {
            // The widgets of these rows stay null, so other methods test the pointers before using
            // them.
            return; // every browser rule shares the first one's card
        }
        firstBrowserRow = index;
    }
    if (row.isAgent) {
        agentRow = index;
    }
    CleanRowWidgets &w = rowWidgets[index];
    // Managed rows get a button that opens their own dialog and no check box, which keeps them out
    // of the selection.
    const bool managed = row.isBrowser || row.isAgent;
    w.card = new QWidget(rowsWidget);
    w.card->setObjectName(QStringLiteral("CleanCard"));
    w.card->setAttribute(Qt::WA_StyledBackground, true);
    auto *cardLayout = new QVBoxLayout(w.card);
    cardLayout->setContentsMargins(px(14), px(10), px(14), px(10));
    cardLayout->setSpacing(px(3));
    auto *line = new QHBoxLayout;
    line->setSpacing(px(10));
    if (managed) {
        auto *title = new QLabel(cleanRuleTitle(row.rule), w.card);
        title->setObjectName(QStringLiteral("CleanRowTitle"));
        line->addWidget(title, 1);
    } else {
        w.checkBox = new QCheckBox(cleanRuleTitle(row.rule), w.card);
        w.checkBox->setCursor(Qt::PointingHandCursor);
        // Capturing the index is sound because the rows are not reordered once buildRows() has
        // finished.
        connect(w.checkBox, &QCheckBox::toggled, this, [this, index](bool on) { onRowToggled(index, on); });
        line->addWidget(w.checkBox, 1);
    }
    auto *sizes = new QVBoxLayout;
    sizes->setSpacing(0);
    w.sizeLabel = new QLabel(managed ? tr("点开管理") : tr("待扫描"), w.card);
    w.sizeLabel->setObjectName(QStringLiteral("CleanSize"));
    w.sizeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    w.badgeLabel = new QLabel(w.card);
    w.badgeLabel->setObjectName(QStringLiteral("CleanBadge"));
    w.badgeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    w.badgeLabel->hide();
    sizes->addWidget(w.sizeLabel);
    sizes->addWidget(w.badgeLabel);
    line->addLayout(sizes);
    if (managed) {
        w.manageButton = new QPushButton(tr("管理"), w.card);
        w.manageButton->setObjectName(QStringLiteral("CleanLink"));
        w.manageButton->setCursor(Qt::PointingHandCursor);
        line->addWidget(w.manageButton, 0, Qt::AlignVCenter);
        if (row.isBrowser) {
            connect(w.manageButton, &QPushButton::clicked, this, &CleanWindow::openBrowserDialog);
        } else {
            connect(w.manageButton, &QPushButton::clicked, this, &CleanWindow::openAgentDialog);
        }
    }
    cardLayout->addLayout(line);
    w.noteLabel = new QLabel(ruleNote(row.rule), w.card);
    w.noteLabel->setObjectName(QStringLiteral("CleanNote"));
    w.noteLabel->setWordWrap(true);
    cardLayout->addWidget(w.noteLabel);
    // Inserts in front of the trailing stretch: with three cards and the stretch the count is 4,
    // and the new card goes to position 3.
    rowsLayout->insertWidget(rowsLayout->count() - 1, w.card);
}

void CleanWindow::orderFocusChain()
{
    // The cards are built after the buttons below them; Tab goes as the
    // window reads: the header, the cards from the top, the buttons.
    QList<QWidget *> chain{rescanButton};
    for (const CleanRowWidgets &w : rowWidgets) {
        // A card has either a check box or a manage button, and a row without a card has neither;
        // null entries must not reach setTabOrder().
        for (QWidget *control : {static_cast<QWidget *>(w.checkBox), static_cast<QWidget *>(w.manageButton)}) {
            if (control) {
                chain << control;
            }
        }
    }
    chain << selectAllButton << invertButton << previewButton << cleanButton;
    // setTabOrder() links two widgets at a time, so the chain is built from neighbouring pairs,
    // front to back.
    for (int i = 1; i < chain.size(); ++i) {
        QWidget::setTabOrder(chain[i - 1], chain[i]);
    }
}

// Resets all rows and starts a worker to measure them. It does nothing while a scan or a clean run
// is going on, so two workers cannot write to the same rows.
void CleanWindow::startScan()
{
    if (scanning || cleaning) {
        return;
    }
    scanning = true;
    scanCompleted = false;
    // The request for a refresh after cleaning is used up here. That one scan keeps the outcome
    // and the freed bytes on display; the next scan started by hand clears them.
    afterClean = rescanPending;
    rescanPending = false;
    if (afterClean) {
        resultNote = lastOutcome;
        freedBytes = lastFreedBytes;
    } else {
        resultNote.reset();
        freedBytes = 0;
    }
    removedFiles = 0;
    skippedFiles = 0;
    // Each scan needs a new token, because one that was cancelled stays cancelled and would stop
    // the new worker at once.
    cancelToken = std::make_shared<dvclean::CancelToken>();
    QVector<CleanRule> rules;
    for (int i = 0; i < rows.size(); ++i) {
        CleanRow &row = rows[i];
        row.scanned = false;
        row.absent = false;
        row.checked = false;
        row.result = CleanRuleResult();
        const CleanRowWidgets &w = rowWidgets[i];
        if (w.checkBox) {
            // Without the blocker each setChecked() would run onRowToggled() and recompute the
            // summary and buttons in the middle of the reset.
            const QSignalBlocker block(w.checkBox);
            w.checkBox->setChecked(false);
        }
        // Null for browser rows that share the first one's card; the card and note of such a row
        // are null as well.
        if (w.sizeLabel) {
            w.card->show();
            w.sizeLabel->setText(row.isBrowser || row.isAgent ? tr("点开管理") : tr("扫描中…"));
            w.noteLabel->setText(ruleNote(row.rule));
        }
        rules.append(row.rule);
    }
    setStatus(afterClean ? LateText::translated("CleanWindow", QT_TRANSLATE_NOOP("CleanWindow", "已清理，正在刷新…")) : LateText::translated("CleanWindow", QT_TRANSLATE_NOOP("CleanWindow", "正在扫描…")));
    updateSummary();
    updateButtons();
    // The worker gets a guarded pointer, a shared token and a copy of the rules, so it does not
    // depend on the window staying alive.
    startCleanThread(cancelToken, [self = QPointer<CleanWindow>(this), token = cancelToken, rules] {
        runScan(self, token, rules);
    });
}

// Just records the fact; the onRowScanned() call that follows for the same row draws it.
void CleanWindow::onRowAbsent(int index)
{
    if (index >= 0 && index < rows.size()) {
        rows[index].absent = true;
    }
}

// Takes over one row's result on the GUI thread, decides whether it starts ticked, and redraws it.
// The buttons are left to onScanFinished(), since they stay disabled during a scan anyway.
void CleanWindow::onRowScanned(int index, const CleanRuleResult &result, bool needsService)
{
    if (index < 0 || index >= rows.size()) {
        return;
    }
    CleanRow &row = rows[index];
    if (row.isAgent) {
        row.scanned = true;
        // Further browser rules have no card of their own, so their arrival redraws the shared
        // card and their empty result is not stored.
        row.checked = false;
    } else if (row.isBrowser && index != firstBrowserRow && firstBrowserRow >= 0) {
        index = firstBrowserRow;
    } else {
        row.result = result;
        row.scanned = true;
        row.needsService = needsService;
        // Records that the component store was handled with the service answering. Such a row
        // stays on offer even when its size came back as 0.
        row.storeAnalysed = row.rule.special == QLatin1String("winsxs") && !needsService;
        // Ticked in advance just when the rule is on by default, was measured with more than zero
        // bytes and brought no error. A default rule with 0 bytes or waiting for the service
        // starts unticked.
        row.checked = !row.isBrowser && row.rule.default_on && !needsService && result.bytes > 0 &&
                      result.errors.isEmpty();
        if (QCheckBox *box = rowWidgets[index].checkBox) {
            const QSignalBlocker block(box);
            box->setChecked(row.checked);
        }
    }
    updateRowView(index);
    updateSummary();
}

// Redraws a row's card from its stored state alone, so it can be called again after a scan or a
// language change.
void CleanWindow::updateRowView(int index)
{
    const CleanRow &row = rows[index];
    const CleanRowWidgets &w = rowWidgets[index];
    if (!w.sizeLabel) {
        return;
    }
    if (row.isBrowser || row.isAgent) {
        w.sizeLabel->setText(tr("点开管理"));
        w.badgeLabel->hide();
        w.noteLabel->setText(ruleNote(row.rule));
        w.card->show();
        return;
    }
    QString size;
    QString badge;
    const CleanRuleResult &r = row.result;
    if (row.scanned && row.absent) {
        // Said once: no service badge, no error after the note.
        w.sizeLabel->setText(tr("本机没有"));
        w.badgeLabel->hide();
        w.noteLabel->setText(tr("这台电脑上没有这一项的文件夹，无需清理。"));
        if (w.checkBox) {
            w.checkBox->setEnabled(false);
        }
        // An absent machine rule keeps its card with the explanation; an absent user rule is
        // hidden.
        w.card->setVisible(row.rule.scope == QLatin1String("machine"));
        return;
    }
    if (w.checkBox) {
        w.checkBox->setEnabled(true);
    }
    // The first matching case wins. A row with both bytes and an error shows its size, and the
    // error goes to the note; an error alone gives a dash and the skipped badge.
    if (!row.scanned) {
        size = tr("扫描中…");
    } else if (row.needsService) {
        badge = tr("需要服务");
    } else if (r.bytes > 0) {
        size = dvclean::formatSize(std::uint64_t(r.bytes));
    } else if (row.storeAnalysed) {
        badge = tr("大小未知");
    } else if (r.errors.isEmpty()) {
        size = tr("无需清理");
    } else {
        size = QStringLiteral("—");
        badge = tr("已跳过");
    }
    // The unfinished badge gives way to one already set, but the note below mentions the timeout
    // in either case.
    if (badge.isEmpty() && r.partial) {
        badge = tr("未完成");
    }
    w.sizeLabel->setText(size);
    w.badgeLabel->setText(badge);
    w.badgeLabel->setVisible(!badge.isEmpty());
    QString note = ruleNote(row.rule);
    if (!r.errors.isEmpty()) {
        note += QStringLiteral("  ·  ") + r.errors.first();
    }
    if (r.partial) {
        note += QStringLiteral("  ·  ") + tr("扫描未完成（超时）");
    }
    w.noteLabel->setText(note);
    // Once scanned, a row with 0 bytes disappears unless it waits for the service or is the
    // component store, which can be cleaned without a known size.
    w.card->setVisible(!row.scanned || row.needsService || row.storeAnalysed || r.bytes > 0);
}

void CleanWindow::onScanFinished()
{
    // A second or late call finds the flag cleared and changes nothing.
    if (!scanning) {
        return;
    }
    scanning = false;
    scanCompleted = true;
    // The scan after a clean run shows that run's outcome again rather than the plain message that
    // scanning is done.
    if (afterClean && resultNote) {
        showOutcomeStatus();
    } else {
        setStatus(cancelToken && cancelToken->cancel.load() ? LateText::translated("CleanWindow", QT_TRANSLATE_NOOP("CleanWindow", "扫描已取消")) : LateText::translated("CleanWindow", QT_TRANSLATE_NOOP("CleanWindow", "扫描完成")));
    }
    // The rows come before updateButtons(): updateRowView() enables the check box of a present
    // row, and updateButtons() then disables those with nothing to clean.
    for (int i = 0; i < rows.size(); ++i) {
        updateRowView(i);
    }
    updateSummary();
    updateButtons();
    const QString shot = qEnvironmentVariable("DV_SHOT_CLEAN");
    if (!shot.isEmpty()) {
        QPointer<CleanWindow> self(this);
        // The delay lets the final state be laid out and painted before the picture is taken. It
        // happens just when the environment variable names a file.
        QTimer::singleShot(500, this, [self, shot] {
            if (self) {
                self->grab().save(shot);
            }
        });
    }
}

// Sums the ticked rows that have been scanned. The count includes rows of unknown size, so it can
// be 2 while the sum is 0; `count` may be null.
qint64 CleanWindow::selectedBytes(int *count) const
{
    qint64 bytes = 0;
    int n = 0;
    for (const CleanRow &row : rows) {
        if (row.scanned && row.checked) {
            bytes += row.result.bytes;
            ++n;
        }
    }
    if (count) {
        *count = n;
    }
    return bytes;
}

void CleanWindow::updateSummary()
{
    int count = 0;
    const qint64 bytes = selectedBytes(&count);
    QString summary;
    // The order of the cases decides: a running clean hides everything else, and the figures of a
    // finished clean stay in view during the refresh scan that follows it.
    if (cleaning) {
        summary = tr("正在清理…");
    } else if (afterClean) {
        // Cleaning the component store can succeed without a measured gain, and "freed 0" would
        // read like a failure.
        if (freedBytes == 0 && storeCleaned) {
            summary = tr("组件存储已清理");
        } else {
            summary = tr("已释放 %1").arg(dvclean::formatSize(std::uint64_t(freedBytes)));
            if (bytes != 0) {
                summary += tr("，还可释放约 %1").arg(dvclean::formatSize(std::uint64_t(bytes)));
            }
        }
    } else if (!scanCompleted && !scanning) {
        // Before the first scan nothing is known yet: the rows say "待扫描" too.
        summary = tr("尚未扫描");
    } else if (scanCompleted) {
        if (bytes != 0) {
            summary = tr("可释放约 %1").arg(dvclean::formatSize(std::uint64_t(bytes)));
        } else if (count > 0) {
            // Something is ticked but has no size, as with a row that waits for the service.
            summary = tr("已选 %1 项，需要服务后才能统计").arg(count);
        } else {
            summary = tr("没有可清理的内容");
        }
    } else {
        summary = tr("正在扫描…");
    }
    summaryLabel->setText(summary);
    QString sub = tr("已选 %1 项 · 共 %2 项").arg(count).arg(rows.size());
    if (resultNote) {
        sub += QStringLiteral("  ·  ") + outcomeText(*resultNote);
    }
    subLabel->setText(sub);
}

void CleanWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The label test leaves out language events that arrive before buildLayout() has created the
    // widgets.
    if (event->type() == QEvent::LanguageChange && titleLabel) {
        retranslate();
    }
}

void CleanWindow::retranslate()
{
    setWindowTitle(tr("系统清理"));
    titleLabel->setText(tr("系统清理"));
    rescanButton->setText(tr("重新扫描"));
    selectAllButton->setText(tr("全选"));
    invertButton->setText(tr("反选"));
    previewButton->setText(tr("查看将删除的内容"));
    cleanButton->setText(tr("立即清理"));
    for (int i = 0; i < rows.size(); ++i) {
        const CleanRow &row = rows[i];
        const CleanRowWidgets &w = rowWidgets[i];
        if (!w.card) {
            continue;
        }
        if (w.checkBox) {
            w.checkBox->setText(cleanRuleTitle(row.rule));
        } else if (auto *title = w.card->findChild<QLabel *>(QStringLiteral("CleanRowTitle"))) {
            title->setText(cleanRuleTitle(row.rule));
        }
        if (w.manageButton) {
            w.manageButton->setText(tr("管理"));
        }
        // A row being cleaned says its outcome when it ends; the others are
        // told again from what is known of them.
        if (cleaning) {
            continue;
        }
        // Before the first scan updateRowView() would say "scanning", as the rows are not scanned
        // yet; the waiting text is set directly instead.
        if (scanning || scanCompleted) {
            updateRowView(i);
        } else {
            w.sizeLabel->setText(row.isBrowser || row.isAgent ? tr("点开管理") : tr("待扫描"));
            w.noteLabel->setText(ruleNote(row.rule));
        }
    }
    // The status is composed anew from the stored outcome or the late-translated text, since the
    // string on display cannot be translated back.
    statusLabel->setText(statusIsOutcome_ ? outcomeText(lastOutcome) : status_.text());
    updateSummary();
}

// Derives the enabled state of the buttons and check boxes from the rows and the two busy flags;
// call it after either changes.
void CleanWindow::updateButtons()
{
    const bool busy = scanning || cleaning;
    rescanButton->setEnabled(!busy);
    selectAllButton->setEnabled(!busy);
    invertButton->setEnabled(!busy);
    bool cleanable = false;
    for (const CleanRow &row : rows) {
        // A ticked row that needs the service enables cleaning even at 0 bytes, whereas the
        // preview below requires a measured size.
        if (row.scanned && row.checked && (row.result.bytes > 0 || row.needsService)) {
            cleanable = true;
        }
    }
    cleanButton->setEnabled(!busy && cleanable);
    previewButton->setEnabled(!busy && selectedBytes(nullptr) != 0);
    for (int i = 0; i < rows.size(); ++i) {
        const CleanRow &row = rows[i];
        if (QCheckBox *box = rowWidgets[i].checkBox) {
            const bool hasSomething = row.result.bytes > 0 || row.needsService || row.storeAnalysed;
            // An error normally locks the row, but not where its text merely says that the service
            // is missing or the store's size is unknown.
            const bool usable = row.result.errors.isEmpty() || row.needsService || row.storeAnalysed;
            box->setEnabled(!busy && row.scanned && hasSomething && usable);
        }
    }
}

// Reached through the check box signal when the user clicks; changes made by the code block that
// signal and set `checked` themselves.
void CleanWindow::onRowToggled(int index, bool on)
{
    if (index < 0 || index >= rows.size()) {
        return;
    }
    rows[index].checked = on;
    updateSummary();
    updateButtons();
}

namespace {

// Stricter than the check box itself: rows without a measured size, such as those waiting for the
// service, can be ticked by hand but are passed over by the two bulk buttons.
bool selectable(const CleanRow &row, const CleanRowWidgets &w)
{
    return !row.isBrowser && w.checkBox && row.scanned && row.result.bytes > 0 && row.result.errors.isEmpty();
}

} // namespace

void CleanWindow::selectAll()
{
    for (int i = 0; i < rows.size(); ++i) {
        if (selectable(rows[i], rowWidgets[i])) {
            rows[i].checked = true;
            // The signal is blocked so that the summary and buttons are refreshed once after the
            // loop, not once per row.
            const QSignalBlocker block(rowWidgets[i].checkBox);
            rowWidgets[i].checkBox->setChecked(true);
        }
    }
    updateSummary();
    updateButtons();
}

// Flips the selectable rows and leaves the others as they are: with three of them and the first
// ticked, the second and third end up ticked.
void CleanWindow::invertSelection()
{
    for (int i = 0; i < rows.size(); ++i) {
        if (selectable(rows[i], rowWidgets[i])) {
            rows[i].checked = !rows[i].checked;
            const QSignalBlocker block(rowWidgets[i].checkBox);
            rowWidgets[i].checkBox->setChecked(rows[i].checked);
        }
    }
    updateSummary();
    updateButtons();
}
