-- Till operations link to nothing: the link's index keeps only the rows that
-- have one (voids, card replacements), so a till's insert does not touch it.
-- A lookup by link (LinkedTransID = …) still finds its rows through it.
DROP INDEX TransTab_LinkedTransID;
CREATE INDEX TransTab_LinkedTransID ON TransTab (LinkedTransID) WHERE LinkedTransID IS NOT NULL;
