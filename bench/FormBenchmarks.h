#pragma once
// The main() of a benchmark program that drives the live main window.

#include "app/Unit1.h"
#include "platform/Application.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>

// Makes `form` the main window, shows it and waits until it is laid out, runs the benchmarks
// named on the command line, and releases the window before the application goes.
inline int RunFormBenchmarks(int argc, char** argv, std::unique_ptr<TForm1>& form)
{
    benchmark::Initialize(&argc, argv);
    TApplication application(argc, argv);
    if (!application.Initialize())
        return 1;
    form = std::make_unique<TForm1>();
    Form1 = form.get();
    form->DoCreate();
    form->show();
    while (!form->StatusBar1->isVisible())
        QApplication::processEvents();
    QApplication::processEvents();
    benchmark::RunSpecifiedBenchmarks();
    form.reset();
    benchmark::Shutdown();
    return 0;
}
