-- A promotional mailing and what became of each of its recipients, so that a
-- run cut short can be continued without mailing anyone twice.
-- Status: 0 not sent yet, 1 sent, 2 failed. Closed: the run is finished with
-- (everyone sent, or the user chose not to continue it).
CREATE TABLE MailRun (
  RunID SERIAL PRIMARY KEY,
  Started TIMESTAMP(0) NOT NULL,
  Subject TEXT, Message TEXT, Attachments TEXT,
  Closed INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE MailRunRecipient (
  RunID INTEGER NOT NULL,
  Position INTEGER NOT NULL,
  CardID INTEGER,
  Name TEXT, Email TEXT NOT NULL,
  Status INTEGER NOT NULL DEFAULT 0,
  Explanation TEXT,
  Tried TIMESTAMP(0),
  PRIMARY KEY (RunID, Position)
);
CREATE INDEX MailRun_Open ON MailRun (Closed, RunID);
