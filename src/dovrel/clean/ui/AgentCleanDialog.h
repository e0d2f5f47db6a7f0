#pragma once
// The AI-agent data dialog: per application, rows for its caches, update
// packages and uninstall leftovers, and lines with the size of the data it
// never touches (accounts, sessions, SDK data, sandboxes, settings).
#include "dovrel/clean/ui/AppDataDialog.h"

#include <QStringList>

struct AgentDataKind {
    QString label;
    QString folder;
    bool startTicked = true; // leftovers holding account data start unticked
};

struct AgentSpec {
    QString key;
    QString name;
    QStringList processNames;
    QVector<AgentDataKind> cleanKinds;
    QVector<AgentDataKind> keptKinds;
    QStringList updaterDirs;
    bool uninstalled = false;
};

class AgentCleanDialog : public AppDataDialog {
public:
    explicit AgentCleanDialog(QWidget *parent = nullptr);

    // The agent table with the folders of this environment.
    static QVector<AgentSpec> agentTable();

private:
    int addAgentRow(int group, const AgentSpec &spec, const AgentDataKind &kind, bool running);
};
