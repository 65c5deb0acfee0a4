#pragma once
// A process runner that starts nothing: it records each request and answers with a prepared result.

#include "platform/process_runner.h"

#include <QList>
#include <functional>

class RecordingRunner : public ProcessRunner {
public:
    QList<ProcessRequest> requests;
    ProcessResult answer{true, false, 0, {}, {}, {}};
    // When set, answers each request in place of `answer`.
    std::function<ProcessResult(const ProcessRequest &)> respond;

    QCoro::Task<ProcessResult> run(ProcessRequest request) override
    {
        requests << request;
        co_return respond ? respond(request) : answer;
    }
};
