-- Every till operation carries an identity made by the till before it is
-- sent: an operation sent again after its answer was lost (or synced from a
-- journal) finds its row instead of being stored twice. Rows from before
-- have none; only rows with one are in the index.
ALTER TABLE TransTab ADD COLUMN OperationID VARCHAR(36);
CREATE UNIQUE INDEX TransTab_OperationID ON TransTab (OperationID) WHERE OperationID IS NOT NULL;
