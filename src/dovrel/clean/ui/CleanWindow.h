#pragma once
// The system-cleaning window: one card per cleaning rule, a scan that
// measures what each rule could free (user rules in process, machine rules
// and the component store through the privileged service), and a clean of
// the checked cards. Scans and cleans run on detached worker threads; their
// results come back as queued calls guarded by a weak pointer to the window.
#include "dovrel/core/base/LateText.h"
#include "dovrel/clean/CleanEngine.h"
#include "dovrel/clean/CleanRules.h"

#include <QPoint>
#include <QVector>
#include <QWidget>

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

struct CleanRow {
    dvclean::CleanRule rule;
    dvclean::CleanRuleResult result;
    bool scanned = false;
    bool checked = false;
    bool needsService = false; // the last scan did not reach the service
    bool isBrowser = false;
    bool isAgent = false;
    bool storeAnalysed = false; // component store reached by the last scan
    bool absent = false;        // none of the rule's folders exists on this system
};

// Every member null for a row without a card of its own.
struct CleanRowWidgets {
    QWidget *card = nullptr;
    QCheckBox *checkBox = nullptr;
    QLabel *sizeLabel = nullptr;
    QLabel *noteLabel = nullptr;
    QLabel *badgeLabel = nullptr;
    QPushButton *manageButton = nullptr;
};

class CleanWindow : public QWidget {
    Q_OBJECT
public:
    CleanWindow();
    ~CleanWindow() override;

    void startScan();

    // The opener's state: whether a clean runs and whether the window was placed.
    bool isCleaning() const { return cleaning; }
    bool isScanning() const { return scanning; }
    // A clean has ended and the rescan that follows it has not started yet.
    bool isRescanPending() const { return rescanPending; }
    bool placed = false;
    // Its whole size at its scale: what it wants (a small screen shows it cut).
    QSize fullSize;

    // Row model and cards, for the opener and tests.
    const QVector<CleanRow> &rowList() const { return rows; }
    const CleanRowWidgets &widgetsOf(int row) const { return rowWidgets[row]; }

    // A row's result from a service reply element (counters only).
    static dvclean::CleanRuleResult parseServiceCleanResult(const dvclean::CleanRule &rule, const Json::Value &element);

    // The window's handlers (also reached by its buttons).
    void selectAll();
    void invertSelection();
    void onCleanClicked();
    void showPreview();
    void openBrowserDialog();
    void openAgentDialog();

    // Posted by the workers (GUI thread).
    // Before onRowScanned: nothing of the row's rule exists here, so nothing is measured or asked of the service.
    void onRowAbsent(int row);
    void onRowScanned(int row, const dvclean::CleanRuleResult &result, bool needsService);
    void onScanFinished();
    void onRowCleaned(int row, const dvclean::CleanRuleResult &result);
    void onStoreCleaned(int row, bool ok, const QString &text);
    void onCleanStatus(const QString &text);
    void onCleanFinished();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // What a finished clean did, kept to be told again in any language.
    struct CleanOutcome {
        std::int64_t freed = 0;
        std::int64_t skipped = 0;
        bool partial = false;
        bool store = false;
        bool reboot = false;
    };
    static QString outcomeText(const CleanOutcome &outcome);
    // The status line: a kept text, or the last clean's outcome.
    void setStatus(const LateText &text);
    void showOutcomeStatus();
    // Every text again in the language of the moment, from the window's state.
    void retranslate();
    void buildRows();
    void buildLayout();
    void buildCard(int index);
    void orderFocusChain();
    void applyStyle();
    void onRowToggled(int row, bool on);
    void updateRowView(int row);
    void updateSummary();
    void updateButtons();
    bool confirmRecycleBin(const QVector<int> &userRows);
    bool serviceReadyForClean();
    qint64 selectedBytes(int *count) const;
    int px(double base) const;

    double scale = 1.0;
    QVector<CleanRow> rows;
    QVector<CleanRowWidgets> rowWidgets;

    QWidget *rootHost = nullptr;
    QLabel *titleLabel = nullptr;
    QLabel *summaryLabel = nullptr;
    QLabel *subLabel = nullptr;
    QLabel *statusLabel = nullptr;
    QPushButton *rescanButton = nullptr;
    QPushButton *closeButton = nullptr;
    QPushButton *selectAllButton = nullptr;
    QPushButton *invertButton = nullptr;
    QPushButton *previewButton = nullptr;
    QPushButton *cleanButton = nullptr;
    QScrollArea *scrollArea = nullptr;
    QWidget *rowsWidget = nullptr;
    QVBoxLayout *rowsLayout = nullptr;

    bool scanning = false;
    bool cleaning = false;
    bool scanCompleted = false;
    bool afterClean = false;
    bool cleanPartial = false;
    bool storeCleaned = false;
    bool rebootAdvised = false;
    bool rescanPending = false;

    std::int64_t freedBytes = 0;
    std::int64_t removedFiles = 0;
    std::int64_t skippedFiles = 0;
    std::int64_t lastFreedBytes = 0;
    std::optional<CleanOutcome> resultNote; // told beside the summary after a clean
    CleanOutcome lastOutcome;
    LateText status_;
    bool statusIsOutcome_ = false;
    std::shared_ptr<dvclean::CancelToken> cancelToken;

    bool dragging = false;
    QPoint dragOffset;

    int firstBrowserRow = -1;
    int agentRow = -1;
};

// A rule's title: title_zh, else title_en, else the id.
QString cleanRuleTitle(const dvclean::CleanRule &rule);

// The window's dialog style sheet (its message boxes and the preview).
QString cleanDialogStyleSheet();

// The one cleaning window: created once without a parent, centred on the
// screen under the pointer the first time, then shown, raised, activated and
// scanned (only raised while a clean runs). Returns the window.
CleanWindow *showCleanWindow();
