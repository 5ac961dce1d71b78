// What the view test programs share: the recorded Qt messages, the views' App
// singleton reached from C++, frames and screenshots, finding and clicking
// controls, and the program's start and end around the application graph.
#pragma once

#include <QObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QString>
#include <QVariant>

#include <functional>
#include <string>
#include <vector>

// Messages matching this pattern are announced by the running case and do not fail the run.
extern QRegularExpression expected;
// Records Qt's warnings, criticals and fatals from here on, the announced ones apart.
void RecordQtMessages();
// Stops recording and returns the unexpected messages recorded.
std::vector<std::string> StopRecordingQtMessages();

// Sets up the application graph as the tool does (in the language the run
// chooses) and records Qt messages; screenshots are named program_locale_name.
void StartViewsProgram(const char* argv0, const std::string& program);
// Takes the graph down; a failing result when any Qt message was unexpected.
int EndViewsProgram(int result);

QObject* MakeHelper();
QVariant Call(QObject* helper, const char* method, const QString& name = QString());
QObject* ObjectOf(const QVariant& v);
bool WaitForFrame(QQuickWindow* window);
// Saves a picture of the window as THALOX_SCREENSHOTS/<screenshotPrefix><name>.png.
void Screenshot(QQuickWindow* window, const std::string& name);
extern std::string screenshotPrefix;
// The main window loaded by the first case (loaded here when no case did).
QQuickWindow* MainWindow();
// Runs body inside the event loop that appRun starts, then ends the loop.
int RunInMainWindow(const std::function<void(QQuickWindow*)>& body);

// A text as the run's language shows it (THALOX_VIEWS_LANGUAGE=1 is English).
QString Say(const char* chinese, const char* english);

// The first descendant item of root (root included) with that object name.
QQuickItem* FindItem(QQuickItem* root, const QString& name);
// A left click at the centre of the item, through the window.
void ClickItem(QQuickItem* item);
// The child object of root with that name; a failure when there is none.
QObject* Child(QObject* root, const char* name);
// Presses a button the way its click handler runs.
void Click(QObject* button);
