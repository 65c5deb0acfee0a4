#pragma once
// A process runner that starts nothing: it records each request and answers with a prepared result.

#include "platform/process_runner.h"

#include <QList>

class RecordingRunner : public ProcessRunner {
public:
    QList<ProcessRequest> requests;
    ProcessResult answer{true, false, 0, {}, {}, {}};

    QCoro::Task<ProcessResult> run(ProcessRequest request) override
    {
        requests << request;
        // A copy: QCoro's co_return moves from what it is given, which would empty `answer`.
        ProcessResult result = answer;
        co_return result;
    }
};
