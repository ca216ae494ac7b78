// The encrypt job and the adapter the add-on door calls.
#pragma once

#include "platform/app/BMessage.h"
#include "platform/storage/entry_ref.h"
#include "tools/common/JobRequest.h"
#include "tools/common/JobResult.h"

// The whole work of the tool for one file: enciphers a file into a CipherSaber-1 container beside it, in dir.
JobResult Encrypt(entry_ref dir, entry_ref file);

// Runs the job on the first entry of the message's "refs" field.
JobResult Encrypt(entry_ref dir, BMessage* message);

// The job over every file of a request.
JobResult Encrypt(const JobRequest& request);
