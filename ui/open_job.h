#pragma once

// Opening a network file on a thread of its own, so that a file that takes
// long to read (a graph file of megabytes) never freezes the window.
#include <QObject>

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "network_file.h"

namespace netrel::ui {

// What opening a file gives the window: the network read, and where its
// nodes stand when the file placed none and no matrix describes it (the
// spring layout of a large network takes long too).
struct TOpenedNetwork {
    TLoadedNetwork loaded;
    std::optional<TNodePositions> layout;
};

// Reads one file, as load_any_network_file does, and lays out its nodes.
// `finished` runs on the thread of `receiver` once the reading has ended,
// however it ended; the receiver must outlive the job. Reading cannot be
// stopped half-way: a cancelled open is one whose result nobody takes.
class TOpenJob {
public:
    TOpenJob(QObject* receiver, std::filesystem::path file, std::function<void()> finished);
    // Waits for the reading to end.
    ~TOpenJob();
    TOpenJob(const TOpenJob&) = delete;
    TOpenJob& operator=(const TOpenJob&) = delete;

    // Once finished: the network read, or the error the reading ended with.
    std::optional<TOpenedNetwork> result;
    std::exception_ptr error;

private:
    QObject* receiver_;
    std::function<void()> finished_;
    std::thread thread_;  // last: it starts once everything above exists
};

}  // namespace netrel::ui
