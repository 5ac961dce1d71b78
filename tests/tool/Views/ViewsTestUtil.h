// What the view test programs share: the recorded Qt messages, the views' App
// singleton reached from C++, frames and screenshots, and finding controls.
#pragma once

#include <QObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QString>
#include <QVariant>

#include <functional>
#include <string>

// Messages matching this pattern are announced by the running case and do not fail the run.
extern QRegularExpression expected;

QObject* MakeHelper();
QVariant Call(QObject* helper, const char* method, const QString& name = QString());
QObject* ObjectOf(const QVariant& v);
bool WaitForFrame(QQuickWindow* window);
void Screenshot(QQuickWindow* window, const std::string& name);
// The main window loaded by the first case (loaded here when no case did).
QQuickWindow* MainWindow();
// Runs body inside the event loop that appRun starts, then ends the loop.
int RunInMainWindow(const std::function<void(QQuickWindow*)>& body);

// The first descendant item of root (root included) with that object name.
QQuickItem* FindItem(QQuickItem* root, const QString& name);
// A left click at the centre of the item, through the window.
void ClickItem(QQuickItem* item);
