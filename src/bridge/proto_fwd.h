#pragma once

// Declarations of the core messages and enums named by interfaces outside the bridge, so their
// headers need not include the generated ones. Only sources that read or build a message
// include its generated header. proto_fwd.cpp checks these against the generated code.

namespace core2app_entity {

enum DevicePlatform : int;
enum TransferStatus : int;
enum TransferPausedReason : int;
enum TransferFailedReason : int;

class ReceiveRecord;
class SendRecord;
class WaitSendItem;

}  // namespace core2app_entity

namespace core2app {

enum TransferContentCategory : int;
enum TransferDetailDirection : int;

class EmptyResponse;
class Event_FAF_LogMessage;
class Request_BindTransferPreview;
class Request_PageTransferItems;
class Request_SendFile;
class Response_PageTransferItems;
class Response_SendFile;
class TransferItemDetail;
class TransferPreviewTarget;

}  // namespace core2app
