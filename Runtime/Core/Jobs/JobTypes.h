#pragma once
// The small types every user of the job system sees: job functions, the
// completion handle of a job group and the scheduling priorities.

#include <cstdint>

struct JobGroup;

// A plain job: receives only its user data.
typedef void (*JobFunc)(void* userData);
// A for-each job: receives its user data and the item index.
typedef void (*JobForEachFunc)(void* userData, unsigned index);
// Runs once after the last job of a group, before the group reads as complete.
typedef void (*JobCompletionFunc)(void* userData);

// The completion handle (fence) of a scheduled group: the group and the low
// 32 bits of the tag the group has once it is done. A null group means that
// there is nothing to wait for. Copyable; any thread.
struct JobGroupID
{
    JobGroup* group = nullptr;
    uint32_t version = 0;
};

// One job of a job list.
struct JobListEntry
{
    JobFunc function;
    void* userData;
};

enum JobQueuePriority
{
    kNormalJobPriority = 0,
    kHighJobPriority = 1,
    kMainThreadJobPriority = 4,
};

// Added to the priority in the fence operations' flags: no default
// dependency on the queue's any-group.
constexpr int kIgnoreDefaultDependency = 2;
