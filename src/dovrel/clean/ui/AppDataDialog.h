#pragma once
// The shared base of the application data dialogs (browsers, AI agents): one
// heading per application, one row per kind of data, each row a cleaning
// rule built in memory; statistics and clean runs on detached workers whose
// results come back as guarded queued calls. Closing the dialog stops its run.
#include "dovrel/clean/CleanEngine.h"
#include "dovrel/clean/CleanRules.h"

#include <QDialog>
#include <QVector>

#include <cstdint>
#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

struct AppDataRow {
    dvclean::CleanRule rule;
    dvclean::CleanRuleResult result;
    bool scanned = false;
    bool ticked = false;
    bool running = false;
    QCheckBox *checkBox = nullptr;
    QLabel *sizeLabel = nullptr;
    QLabel *badgeLabel = nullptr;
    QWidget *rowWidget = nullptr;
};

struct AppDataGroup {
    QLabel *header = nullptr;
    QVector<int> rowIndexes;
    QVector<QWidget *> extraWidgets;
};

// What differs between the two dialogs. Texts are in Chinese; they are
// translated in the dialog's own context.
struct AppDataTexts {
    const char *context;      // translation context: the dialog's class name
    const char *prefix;       // object-name prefix: "Br" or "Ag"
    const char *title;
    const char *firstSummary;
    const char *note;
    const char *emptyLine;
    const char *nothingSummary;
    const char *confirmTitle;
    const char *confirmText;
    int scanBudgetMs;
};

class AppDataDialog : public QDialog {
public:
    AppDataDialog(QWidget *parent, const AppDataTexts &texts);
    ~AppDataDialog() override;

    void startScan();
    void cleanSelected();
    void selectAll();
    void invertSelection();

    bool isScanning() const { return scanning; }
    bool isCleaning() const { return cleaning; }
    const QVector<AppDataRow> &rowList() const { return rows; }
    const QVector<AppDataGroup> &groupList() const { return groups; }

    void onRowScanned(int index, const dvclean::CleanRuleResult &result);
    void onScanFinished();
    void onRowCleaned(int index, const dvclean::CleanRuleResult &result);
    void onCleanFinished();

protected:
    // Building blocks of the subclasses' constructors.
    QString t(const char *text) const;
    int px(double base) const;
    int addGroup(const QString &name);
    void addExtraWidget(int group, QWidget *widget);
    int addRow(int group, const dvclean::CleanRule &rule, bool running, bool ticked = true);
    // Empty-list line, summary, controls and the first statistics run.
    void finishBuild();
    QWidget *contentWidget() const { return content; }
    QLabel *statusLine() const { return statusLabel; }
    QString sheet() const { return styleSheetText; }
    void setSheet(const QString &text);

private:
    void onRowToggled(int index, bool on);
    void updateSummary();
    void updateVisibility();
    void updateControls();
    void insertContent(QWidget *widget);

    AppDataTexts texts;
    double scale = 1.0;
    QVector<AppDataRow> rows;
    QVector<AppDataGroup> groups;
    bool scanning = false;
    bool cleaning = false;
    bool anyPartial = false;
    bool refreshAfterClean = false;
    // The empty-list line is shown: the heading above it then names the
    // dialog instead of repeating that there is nothing to clean.
    bool listEmpty = false;
    QString lastCleanText;
    std::uint64_t freedTotal = 0;
    std::uint64_t skippedTotal = 0;
    std::shared_ptr<dvclean::CancelToken> cancelToken;

    QLabel *summaryLabel = nullptr;
    QLabel *statusLabel = nullptr;
    QLabel *emptyLabel = nullptr;
    QPushButton *cleanButton = nullptr;
    QPushButton *selectAllButton = nullptr;
    QPushButton *invertButton = nullptr;
    QWidget *content = nullptr;
    QVBoxLayout *contentLayout = nullptr;
    QString styleSheetText;
};

// A folder's bytes (links not followed); 0 when it is missing.
std::uint64_t dirSize(const QString &folder);
